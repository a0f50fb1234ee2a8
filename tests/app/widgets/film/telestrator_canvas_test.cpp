// The telestration canvas driven with the mouse as a coach would, the overlay that shows saved
// drawings over the video, and the drawing toolbar.

#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/film/annotation_overlay.h>
#include <app/widgets/film/telestrator_canvas.h>
#include <app/widgets/film/telestrator_toolbar.h>

#include <tests/app/support/render_test_support.h>

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Keeps the rectangles of every paint event a widget receives.
class PaintRecorder : public QObject {
public:
    // Watches from outside through an event filter, so the canvas needs no change to be measured.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        }
        // False lets the event go on to the widget, which therefore still paints.
        return false;
    }
};

// A canvas of 400 × 200 over a plain "video" widget, and the strokes it hands out. The list comes
// first so that it outlives the canvas: a canvas hidden mid-stroke (the window going) still hands
// out its stroke.
struct CanvasFixture {
    QList<AnnotationStroke> emitted;
    QWidget video;
    // Owned by the video as its child, and made before the video gets its size, so the canvas has
    // to pick up 400 × 200 by following its parent.
    TelestratorCanvas* canvas = new TelestratorCanvas(&video);

    explicit CanvasFixture(const QString& tool = u"pen"_s)
    {
        canvas->setTool(tool);
        canvas->setColor(u"#F44336"_s);
        canvas->setStrokeWidth(6);
        canvas->setOnStroke([this](const AnnotationStroke& s) { emitted.append(s); });
        video.resize(400, 200);
        video.show();
    }
    // Delivers the event to the canvas directly and at once. The position may lie outside the
    // canvas, as it does when a drag with the button held leaves a widget.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, {});
        QApplication::sendEvent(canvas, &event);
    }
    // The held buttons are those after the event, as Qt reports them: a press includes its own
    // button, a release no longer does.
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons held = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, at, button, held);
    }
    void move(QPointF at, Qt::MouseButtons held = Qt::LeftButton) { send(QEvent::MouseMove, at, Qt::NoButton, held); }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons held = Qt::NoButton)
    {
        send(QEvent::MouseButtonRelease, at, button, held);
    }
};

// Looks up a child by object name and records a failure when it is missing, but still returns
// null; use findChild where a missing child is a valid result.
template <typename T>
T* find(const QWidget* root, const QString& key)
{
    T* found = root->findChild<T*>(key);
    EXPECT_NE(found, nullptr) << qPrintable(key);
    return found;
}

} // namespace

TEST(TelestratorCanvasTest, FillsItsParentAndFollowsItsSize)
{
    CanvasFixture f;
    EXPECT_EQ(f.canvas->geometry(), QRect(0, 0, 400, 200));
    // 100 of 400 and 50 of 200 are both a quarter.
    EXPECT_EQ(f.canvas->normalised({100, 50}), QPointF(0.25, 0.25));
    f.video.resize(640, 360);
    EXPECT_EQ(f.canvas->geometry(), QRect(0, 0, 640, 360));
}

// Each case plays its pointer events on a canvas of its own and then compares the strokes handed
// out, which must carry the tool, colour and width of the fixture. No case may leave a stroke in
// progress.
TEST(TelestratorCanvasTest, PointerCasesGiveTheStrokesACoachExpects)
{
    const struct {
        const char* name;
        QString tool;
        std::function<void(CanvasFixture&)> act;
        // The points are one flat list of x and y in turn, as fractions of the canvas: a press at
        // (40, 20) on 400 × 200 gives 0.1, 0.1.
        QList<QList<double>> strokes; // the points of each emitted stroke
    } cases[] = {
        {"a tap with the pen is a one-point stroke", u"pen"_s,
         [](CanvasFixture& f) {
             f.press({100, 50});
             f.release({100, 50});
         },
         {{0.25, 0.25}}},
        {"the arrow keeps the press and the current position", u"arrow"_s,
         [](CanvasFixture& f) {
             f.press({40, 20});
             f.move({100, 100});
             f.move({200, 150});
             // The second move replaced the point of the first, so there are two points and not
             // three.
             EXPECT_EQ(f.canvas->live()->points, (QList<double>{0.1, 0.1, 0.5, 0.75}));
             f.release({200, 150});
         },
         {{0.1, 0.1, 0.5, 0.75}}},
        {"dragged past the right edge draws along it", u"line"_s,
         [](CanvasFixture& f) {
             f.press({200, 100});
             // Would be 2.25 and -0.2 as fractions; both are limited to the canvas and become 1.0
             // and 0.0.
             f.move({900, -40});
             f.release({900, -40});
         },
         {{0.5, 0.5, 1.0, 0.0}}},
        {"a second button neither starts nor ends a stroke", u"line"_s,
         [](CanvasFixture& f) {
             f.press({40, 20});
             f.press({80, 20}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
             f.move({120, 20}, Qt::LeftButton | Qt::RightButton);
             f.release({120, 20}, Qt::RightButton, Qt::LeftButton);
             // The right button has gone up but the left one is still down, so the stroke goes on,
             // to end at 160 / 400 = 0.4.
             EXPECT_TRUE(f.canvas->isDrawing());
             f.move({160, 20});
             f.release({160, 20});
         },
         {{0.1, 0.1, 0.4, 0.1}}},
        {"another button alone draws nothing", u"pen"_s,
         [](CanvasFixture& f) {
             f.press({40, 20}, Qt::RightButton, Qt::RightButton);
             f.move({120, 20}, Qt::RightButton);
             f.release({120, 20}, Qt::RightButton);
         },
         {}},
        {"the window losing activation ends the stroke", u"line"_s,
         [](CanvasFixture& f) {
             f.press({40, 20});
             f.move({120, 20});
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(f.canvas, &deactivate);
             EXPECT_FALSE(f.canvas->isDrawing());
             // Comes after the stroke was ended, so it must neither add a second stroke nor move
             // the end from 0.3 to 0.4.
             f.release({160, 20});
         },
         {{0.1, 0.1, 0.3, 0.1}}},
        {"a move without the left button ends the stroke its release lost", u"line"_s,
         [](CanvasFixture& f) {
             f.press({40, 20});
             f.move({120, 20});
             // No button is held, so the release went missing. The stroke ends at the last point
             // drawn with the button down, 120 / 400 = 0.3, and this position is left out.
             f.move({160, 20}, Qt::NoButton);
             f.move({200, 20}, Qt::NoButton);
         },
         {{0.1, 0.1, 0.3, 0.1}}},
        {"hiding the canvas ends the stroke", u"circle"_s,
         [](CanvasFixture& f) {
             f.press({40, 20});
             f.move({120, 100});
             // No release follows; hiding alone has to hand out the stroke.
             f.canvas->hide();
         },
         {{0.1, 0.1, 0.3, 0.5}}},
    };
    for (const auto& c : cases) {
        CanvasFixture f(c.tool);
        c.act(f);
        // An assert, because the loop below indexes the emitted strokes by the expected count.
        ASSERT_EQ(f.emitted.size(), c.strokes.size()) << c.name;
        for (qsizetype i = 0; i < c.strokes.size(); ++i) {
            EXPECT_EQ(f.emitted.at(i).points, c.strokes.at(i)) << c.name;
            EXPECT_EQ(f.emitted.at(i).tool, c.tool) << c.name;
            EXPECT_EQ(f.emitted.at(i).color, u"#F44336"_s) << c.name;
            EXPECT_EQ(f.emitted.at(i).width, 6.0) << c.name;
        }
        EXPECT_FALSE(f.canvas->isDrawing()) << c.name;
        EXPECT_EQ(f.canvas->live(), nullptr) << c.name;
    }
}

TEST(TelestratorCanvasTest, PenStrokesAreThinnedBeforeTheOwnerHearsOfThem)
{
    CanvasFixture f;
    f.press({100, 100});
    for (int i = 1; i <= 20; ++i) {
        // The twenty moves together cover 4 pixels, 0.01 of the width, so most of them are too
        // close to keep.
        f.move({100 + i * 0.2, 100}); // 0.0005 of the width apart
    }
    f.move({300, 100});
    EXPECT_TRUE(f.emitted.isEmpty()) << "the owner hears only of finished strokes";
    // The press, the twenty small moves and the long one: the live stroke keeps them all until it
    // ends.
    EXPECT_EQ(f.canvas->live()->pointCount(), 22);
    // Copied before the release, since live() is null once the stroke has ended.
    const QList<double> drawn = f.canvas->live()->points;
    f.release({300, 100});
    ASSERT_EQ(f.emitted.size(), 1);
    EXPECT_EQ(f.emitted.first().points, simplifyPoints(drawn));
    // From 0.25 the points kept are about 0.254 and 0.258, then the last at 0.75; the small moves
    // end at 0.26, too near to 0.258 to add another.
    EXPECT_EQ(f.emitted.first().pointCount(), 4) << "the press, every 0.004 apart, and the last";
}

TEST(TelestratorCanvasTest, AMoveRepaintsOnlyTheChangedPartOfTheLiveStroke)
{
    CanvasFixture f;
    // Tool and colour are left at their defaults, and the yellow checked at the end is that
    // default colour. The line runs from (40, 20) to (360, 180), through the middle of the canvas.
    f.canvas->setStrokes({[] {
        AnnotationStroke s;
        s.points = {0.1, 0.1, 0.9, 0.9};
        return s;
    }()});
    // Lets the first full paint pass before the recorder starts to listen.
    QTest::qWait(0);
    QApplication::processEvents();
    PaintRecorder recorder(f.canvas);
    f.press({100, 100});
    f.move({110, 100});
    QApplication::processEvents();
    f.move({120, 104});
    // The move has only scheduled its repaint, so clearing here drops the earlier rectangles and
    // keeps the one that the next line paints.
    recorder.rects.clear();
    QApplication::processEvents();
    ASSERT_FALSE(recorder.rects.isEmpty());
    for (const QRect& r : recorder.rects) {
        // The newest segment is 10 wide, 16 with the stroke's width of 6. The whole live stroke
        // would need 20 + 6 = 26 and fail the limit.
        EXPECT_LE(r.width(), 24) << "only the newest segment with its width";
        EXPECT_LE(r.height(), 24);
        // The middle of the newest segment, from (110, 100) to (120, 104).
        EXPECT_TRUE(r.contains(QPoint(115, 102)));
    }
    const QImage picture = f.canvas->grab().toImage();
    EXPECT_TRUE(render_test::sameColor(picture.pixel(115, 102), 0xFFF44336)) << "the live stroke shows";
    EXPECT_TRUE(render_test::sameColor(picture.pixel(200, 100), 0xFFFFEB3B)) << "the finished stroke shows";
}

TEST(AnnotationOverlayTest, PaintsItsStrokesAndLetsEveryClickThrough)
{
    QWidget video;
    auto* beneath = new QPushButton(u"beneath"_s, &video);
    // The button fills the area that the overlay will cover, and the overlay is created after it
    // and so lies on top.
    beneath->setGeometry(0, 0, 400, 200);
    auto* overlay = new AnnotationOverlay(&video);
    AnnotationStroke s;
    s.tool = u"line"_s;
    s.color = u"#2196F3"_s;
    // A level line at half the height, y = 100, which both the pixel check and the click below hit
    // at x = 50.
    s.points = {0.0, 0.5, 1.0, 0.5};
    overlay->setStrokes({s});
    video.resize(400, 200);
    video.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
    EXPECT_EQ(overlay->geometry(), video.rect());
    EXPECT_TRUE(render_test::sameColor(video.grab().toImage().pixel(50, 100), 0xFF2196F3));

    int clicks = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&clicks] { ++clicks; });
    // Sent to the window and not to the button, so that Qt itself picks the widget under the
    // pointer; a click sent straight to the button would pass by the overlay and prove nothing.
    QTest::mouseClick(video.windowHandle(), Qt::LeftButton, {}, QPoint(50, 100));
    EXPECT_EQ(clicks, 1);
}

TEST(TelestratorToolbarTest, ControlsFollowSavingAndWhetherThereIsAStroke)
{
    // Undo and clear need a stroke and no save in progress; cancel and save need just the latter.
    // Delete exists when its callback is given, and is disabled during a save.
    const struct {
        const char* name;
        bool canUndo;
        bool saving;
        bool withDelete;
        bool undoAndClear;
        bool cancelAndSave;
    } cases[] = {
        {"idle with strokes", true, false, true, true, true},
        {"without strokes", false, false, true, false, true},
        {"while saving", true, true, true, false, false},
        {"a new drawing has no delete button", true, false, false, true, true},
    };
    for (const auto& c : cases) {
        TelestratorToolbar::Callbacks callbacks;
        // Without this callback the toolbar builds no delete button at all.
        if (c.withDelete) {
            callbacks.onDelete = [] {};
        }
        TelestratorToolbar bar(callbacks);
        bar.setCanUndo(c.canUndo);
        bar.setSaving(c.saving);
        EXPECT_EQ(find<QWidget>(&bar, u"tele-undo"_s)->isEnabled(), c.undoAndClear) << c.name;
        EXPECT_EQ(find<QWidget>(&bar, u"tele-clear"_s)->isEnabled(), c.undoAndClear) << c.name;
        EXPECT_EQ(find<QWidget>(&bar, u"tele-cancel"_s)->isEnabled(), c.cancelAndSave) << c.name;
        auto* save = find<AppButton>(&bar, u"tele-save"_s);
        EXPECT_EQ(save->isEnabled(), c.cancelAndSave) << c.name;
        EXPECT_EQ(save->isBusy(), c.saving) << c.name << ": the progress circle replaces the label";
        // Plain findChild, because a missing button is the expected result in one case and find()
        // would report it as a failure.
        auto* deleteButton = bar.findChild<QWidget*>(u"tele-delete"_s);
        EXPECT_EQ(deleteButton != nullptr, c.withDelete) << c.name;
        if (deleteButton != nullptr) {
            EXPECT_EQ(deleteButton->isEnabled(), !c.saving) << c.name;
            EXPECT_EQ(deleteButton->toolTip(), u"Delete annotation"_s);
        }
        // Tools, colours and width stay usable in every case, even while saving.
        for (const QString& tool : TelestratorToolbar::tools()) {
            EXPECT_TRUE(find<QWidget>(&bar, u"tele-tool-"_s + tool)->isEnabled()) << c.name;
        }
        for (const QString& color : TelestratorToolbar::colors()) {
            EXPECT_TRUE(find<QWidget>(&bar, u"tele-color-"_s + color)->isEnabled()) << c.name;
        }
        EXPECT_TRUE(find<QWidget>(&bar, u"tele-width"_s)->isEnabled()) << c.name;
    }
}

TEST(TelestratorToolbarTest, EveryControlCallsItsCallback)
{
    QStringList calls;
    TelestratorToolbar::Callbacks callbacks;
    callbacks.onTool = [&calls](const QString& t) { calls.append(u"tool "_s + t); };
    callbacks.onColor = [&calls](const QString& c) { calls.append(u"color "_s + c); };
    callbacks.onWidth = [&calls](double w) { calls.append(u"width "_s + QString::number(w)); };
    callbacks.onUndo = [&calls] { calls.append(u"undo"_s); };
    callbacks.onClear = [&calls] { calls.append(u"clear"_s); };
    callbacks.onSave = [&calls] { calls.append(u"save"_s); };
    callbacks.onCancel = [&calls] { calls.append(u"cancel"_s); };
    callbacks.onDelete = [&calls] { calls.append(u"delete"_s); };
    TelestratorToolbar bar(callbacks);
    // Undo and clear are disabled without a stroke, and a disabled button would not call back.
    bar.setCanUndo(true);
    bar.resize(700, 120);
    bar.show();
    // The order of the clicks is the order of the calls expected below, with the slider's last.
    for (const QString& key : {u"tele-tool-arrow"_s, u"tele-color-#2196F3"_s, u"tele-undo"_s, u"tele-clear"_s,
                               u"tele-delete"_s, u"tele-cancel"_s, u"tele-save"_s}) {
        QTest::mouseClick(find<QWidget>(&bar, key), Qt::LeftButton);
    }
    auto* slider = find<QSlider>(&bar, u"tele-width"_s);
    slider->setFocus();
    // One step to the right brings the width to 6, which is the value the callback has to report.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(calls, (QStringList{u"tool arrow"_s, u"color #2196F3"_s, u"undo"_s, u"clear"_s, u"delete"_s,
                                  u"cancel"_s, u"save"_s, u"width 6"_s}));
    // The owner's choice shows: the width's label, the ringed swatch.
    bar.setStrokeWidth(6);
    bar.setColor(u"#2196F3"_s);
    EXPECT_EQ(find<QLabel>(&bar, u"tele-width-label"_s)->text(), u"6"_s);
    EXPECT_TRUE(find<QAbstractButton>(&bar, u"tele-color-#2196F3"_s)->isChecked());
    // Picking one colour must leave the other swatch unchecked.
    EXPECT_FALSE(find<QAbstractButton>(&bar, u"tele-color-#FFEB3B"_s)->isChecked());
}
