/*
 * Checks the window capture on real widgets by colour: each widget paints one flat colour, so a
 * single pixel tells what a frame shows there. renderFrame gives a picture on demand, while start
 * delivers frames to the callback as the window changes. The cases cover size, fitting, dialogs,
 * restriction to one part, and the end of the capture when its widget is deleted.
 */
#include <host/window_capture.h>

#include <tests/support/test_support.h>

#include <QDialog>
#include <QPainter>
#include <QWidget>

#include <chrono>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

int64_t now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(WindowCapture, CaptureSizeIsTheWindowsPixelsTruncatedToEvenNumbersOfAtLeastTwo)
{
    struct Case {
        QSizeF window;
        qreal scale;
        QSize capture;
    };
    const Case cases[] = {
        {{1, 1}, 1, {2, 2}},          {{1001, 601}, 2, {2002, 1202}}, {{1000.75, 600.5}, 1, {1000, 600}},
        {{1281, 801}, 1, {1280, 800}}, {{3, 3}, 1, {2, 2}},           {{0, 0}, 1, {2, 2}},
        {{1280, 800}, 1.5, {1920, 1200}}, {{1001, 601}, 1.25, {1250, 750}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::WindowCapture::captureSize(c.window, c.scale), c.capture)
            << c.window.width() << "x" << c.window.height() << " at " << c.scale;
    }
}

class SolidWindow : public QWidget {
public:
    QColor colour = Qt::darkGreen;
    // Lets a test wait until the widget has really been painted.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

TEST(WindowCapture, AFrameShowsTheWindowWithTheDialogsInFrontOfIt)
{
    SolidWindow window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    // Declared after its parent, so it is destroyed first and the window does not try to delete an
    // object on the stack.
    QDialog dialog(&window);
    dialog.setGeometry(200, 200, 100, 80);
    dialog.setStyleSheet(u"background: rgb(250, 200, 0)"_s);
    dialog.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return dialog.isVisible() && window.paints > 0; }));

    host::WindowCapture capture(&window, {400, 300}, {}, &now, [](const QImage&, int64_t) { return true; });
    const QImage frame = capture.renderFrame();
    ASSERT_EQ(frame.size(), QSize(400, 300));
    EXPECT_EQ(frame.pixelColor(20, 20), QColor(Qt::darkGreen));
    // The dialog stands at (100, 100) inside the window.
    EXPECT_EQ(frame.pixelColor(150, 140), QColor(250, 200, 0));
}

TEST(WindowCapture, AResizedWindowIsFittedIntoTheSessionsSize)
{
    SolidWindow window;
    window.resize(400, 300);
    window.show();
    host::WindowCapture capture(&window, {200, 300}, {}, &now, [](const QImage&, int64_t) { return true; });
    const QImage frame = capture.renderFrame();
    ASSERT_EQ(frame.size(), QSize(200, 300));
    // 400 x 300 fitted into 200 x 300 is 200 x 150, centred: black above and below.
    EXPECT_EQ(frame.pixelColor(100, 20), QColor(Qt::black));
    // The picture takes rows 75 to 224, so rows 20 and 280 fall in the bars and row 150 in the
    // window.
    EXPECT_EQ(frame.pixelColor(100, 150), QColor(Qt::darkGreen));
    EXPECT_EQ(frame.pixelColor(100, 280), QColor(Qt::black));
}

TEST(WindowCapture, FramesFollowChangesToTheWindowAndTheCaptureEndsWithIt)
{
    // On the heap because the test deletes it while the capture is running.
    auto* window = new SolidWindow;
    window->resize(200, 100);
    window->show();
    std::vector<QColor> colours;
    // A heartbeat far away: every frame after the first comes from a change.
    host::WindowCapture capture(window, {200, 100}, {1'000'000'000 / 30, 3600ll * 1'000'000'000}, &now,
                                [&](const QImage& frame, int64_t) {
                                    colours.push_back(frame.pixelColor(50, 50));
                                    return true;
                                });
    bool ended = false;
    QObject::connect(&capture, &host::WindowCapture::ended, [&] { ended = true; });
    capture.start();
    // The first frame must be in before the colour changes, or it could already show the new one
    // and the second would never be told apart.
    ASSERT_TRUE(testing_support::waitUntil([&] { return colours.size() == 1; }));
    window->colour = Qt::magenta;
    window->update();
    ASSERT_TRUE(testing_support::waitUntil([&] { return colours.size() == 2; }));
    EXPECT_EQ(colours[0], QColor(Qt::darkGreen));
    EXPECT_EQ(colours[1], QColor(Qt::magenta));
    delete window;
    // Checked without waiting, so the signal has to come during the deletion itself.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(capture.isRunning());
}

TEST(WindowCapture, RestrictedToAPartAFrameShowsThatWidgetAloneNotWhatLiesOverOrAroundIt)
{
    SolidWindow window;
    window.setGeometry(100, 100, 400, 300);
    // The stage, a child of it (its film), a badge laid over the stage and a bar below it.
    auto* stage = new SolidWindow;
    // The parents own these widgets and delete them; deleting the stage by hand later takes it out
    // of the window first.
    stage->setParent(&window);
    stage->setObjectName(u"stage"_s);
    stage->colour = Qt::blue;
    stage->setGeometry(0, 40, 400, 200);
    auto* film = new SolidWindow;
    film->setParent(stage);
    film->colour = Qt::yellow;
    film->setGeometry(10, 10, 50, 50);
    auto* badge = new SolidWindow;
    badge->setParent(&window);
    badge->colour = Qt::red;
    // Seen from the stage, which starts at y 40, the badge covers x 300 to 379 and y 10 to 39, so
    // (340, 25) is its middle.
    badge->setGeometry(300, 50, 80, 30);
    badge->raise();
    auto* bar = new SolidWindow;
    bar->setParent(&window);
    bar->colour = Qt::magenta;
    // The bar touches the stage's lower edge at y 240, so a capture reaching too far down would
    // pick up magenta.
    bar->setGeometry(0, 240, 400, 60);
    window.show();
    QDialog dialog(&window);
    dialog.setGeometry(250, 200, 100, 80);
    dialog.setStyleSheet(u"background: rgb(250, 200, 0)"_s);
    dialog.show();
    // The badge must have been painted as well; otherwise its absence from the frame would prove
    // nothing.
    ASSERT_TRUE(testing_support::waitUntil([&] { return dialog.isVisible() && window.paints > 0 && badge->paints > 0; }));

    EXPECT_EQ(host::WindowCapture::findPart(&window, u"stage"_s), stage);
    EXPECT_EQ(host::WindowCapture::findPart(&window, u"missing"_s), nullptr);
    bool ended = false;
    {
        // The capture has the stage's own size, so frame coordinates are stage coordinates without
        // scaling or bars.
        host::WindowCapture capture(&window, {400, 200}, {}, &now, [](const QImage&, int64_t) { return true; });
        capture.recordOnly(stage);
        QObject::connect(&capture, &host::WindowCapture::ended, [&] { ended = true; });
        const QImage frame = capture.renderFrame();
        ASSERT_EQ(frame.size(), QSize(400, 200));
        EXPECT_EQ(frame.pixelColor(30, 30), QColor(Qt::yellow)) << "the stage's own children are in it";
        EXPECT_EQ(frame.pixelColor(200, 100), QColor(Qt::blue));
        // Where the badge and the dialog lie over the stage, the take shows the stage.
        EXPECT_EQ(frame.pixelColor(340, 25), QColor(Qt::blue)) << "no badge";
        // The dialog stands at (150, 100) in the window and so at (150, 60) on the stage, reaching
        // to (249, 139); this pixel lies under it.
        EXPECT_EQ(frame.pixelColor(200, 130), QColor(Qt::blue)) << "no dialog";
        // A grid of every seventh pixel cannot miss the badge or the dialog, both far larger than
        // that, and is quicker than a full scan.
        for (int y = 0; y < frame.height(); y += 7) {
            for (int x = 0; x < frame.width(); x += 7) {
                const QColor pixel = frame.pixelColor(x, y);
                ASSERT_NE(pixel, QColor(Qt::red)) << x << "," << y;
                ASSERT_NE(pixel, QColor(Qt::magenta)) << x << "," << y;
                ASSERT_NE(pixel, QColor(250, 200, 0)) << x << "," << y;
            }
        }
        // The capture ends with its part, as it does with the window.
        capture.start();
        // The window lives on, so the end can only come from losing the stage.
        delete stage;
        EXPECT_TRUE(ended);
        EXPECT_FALSE(capture.isRunning());
    }
}

} // namespace
