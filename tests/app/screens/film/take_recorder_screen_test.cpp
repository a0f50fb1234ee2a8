// The take recorder screen driven by keys and the mouse as a coach would, over a scripted host on
// the real record channel and scripted players.

#include <app/screens/film/take_recorder_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>

#include <tests/app/support/fake_record_host.h>
#include <tests/app/support/kit_test_window.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Phase = TakeRecorderController::Phase;

class TakeRecorderScreenTest : public ::testing::Test {
protected:
    ~TakeRecorderScreenTest() override { FilmTakeRecorder::captureEndedListener() = nullptr; }

    // Pushes the recorder for the intro of the tape's only section and its two plays.
    void open()
    {
        FilmTape tape;
        tape.id = u"tape1"_s;
        tape.title = u"Install"_s;
        tape.mode = u"recorded"_s;
        tape.sections = {TapeSection{u"s1"_s, u"Openers"_s, {u"c1"_s}}};
        FilmCut cut;
        cut.id = u"c1"_s;
        cut.videoId = u"v1"_s;
        cut.startSec = 1;
        cut.endSec = 5;
        FilmVideo video;
        video.id = u"v1"_s;
        video.status = FilmVideoStatus::ready;
        video.muxPlaybackId = u"pb1"_s;
        TakeRecorderController::Dependencies d;
        d.teamId = u"team1"_s;
        d.tape = tape;
        d.items = recorderItems(tape, {{u"c1"_s, cut}}, u"s1"_s);
        d.videos.insert(video.id, video);
        FilmTakeRecorder::Dependencies r;
        r.messenger = &scripted.host.appSide();
        r.clock = &clock;
        const QString documents = dir.path();
        r.documentsDirectory = [documents]() -> QCoro::Task<QString> { co_return documents; };
        r.makePlayer = [this] {
            auto player = std::make_unique<platform::FakeVideoPlayer>();
            player->setDuration(3.4);
            previews.append(player.get());
            return player;
        };
        d.recorder = std::make_shared<FilmTakeRecorder>(std::move(r));
        d.makePlayer = [this] {
            auto player = std::make_unique<platform::FakeVideoPlayer>();
            player->setDuration(10.0);
            player->setVideoSize({1280, 720});
            if (!filmFrame.isNull()) {
                player->setFrameImage(filmFrame);
            }
            films.append(player.get());
            return player;
        };
        d.backend.playbackToken = [](QString, QString) -> QCoro::Task<QString> { co_return u"tok"_s; };
        d.backend.playbackUrl = [](QString id, QString token) -> QString { return u"https://s.test/"_s + id + token; };
        d.backend.enqueueTakeUpload = [this](FilmUploadManager::TakeUpload upload) -> QCoro::Task<UploadJob> {
            enqueued.append(upload.filePath);
            UploadJob job;
            job.id = u"job1"_s;
            co_return job;
        };
        d.hasMicrophone = [this] { return microphone; };
        screen = new TakeRecorderScreen(std::move(d));
        pushed = window.navigator()->push(screen);
        testing_support::runUntilIdle();
    }

    template <typename T>
    T* child(const QString& name) const
    {
        T* found = screen->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    Phase phase() const { return screen->controller()->phase(); }

    // A key press as the keyboard sends it, to whatever has the focus.
    void press(Qt::Key key, bool autoRepeat = false)
    {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.window();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &up);
        testing_support::runUntilIdle();
    }

    AppDialog* dialog() const { return window.window()->findChild<AppDialog*>(); }

    QStringList takeFiles() const { return QDir(dir.filePath(u"film_takes"_s)).entryList(QDir::Files); }

    QTemporaryDir dir;
    platform::FakeClock clock{QDateTime::fromMSecsSinceEpoch(1'760'000'000'123)};
    ScriptedRecordHost scripted;
    KitTestWindow window{Brightness::dark, {1280, 800}};
    QPointer<TakeRecorderScreen> screen;
    QCoro::Task<QVariant> pushed = []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    QList<QPointer<platform::FakeVideoPlayer>> previews;
    // The picture of the play's film (a grey frame when null).
    QImage filmFrame;
    QList<QPointer<platform::FakeVideoPlayer>> films;
    QStringList enqueued;
    bool microphone = true;
};

TEST_F(TakeRecorderScreenTest, OpeningStartsTheIntroTakeAndRStopsItIntoThePreview)
{
    open();
    ASSERT_EQ(phase(), Phase::recording);
    EXPECT_TRUE(child<QWidget>(u"rec-title-card"_s)->isVisible());
    EXPECT_TRUE(child<QLabel>(u"recording-banner"_s)->isVisible());
    EXPECT_FALSE(child<AppIconButton>(u"rec-close"_s)->isVisible());
    EXPECT_EQ(child<QLabel>(u"rec-header"_s)->text(), u"Openers · intro · 1 of 2"_s);
    EXPECT_EQ(child<QLabel>(u"rec-section-label"_s)->text(), u"Section 1 of 1 · Openers"_s);
    EXPECT_FALSE(child<QLabel>(u"rec-no-mic"_s)->isVisible());

    // A held R repeats, and its repeats do nothing.
    press(Qt::Key_R, true);
    EXPECT_EQ(phase(), Phase::recording);
    press(Qt::Key_R);
    ASSERT_EQ(phase(), Phase::preview);
    EXPECT_TRUE(child<QWidget>(u"rec-preview"_s)->isVisible());
    EXPECT_FALSE(child<QWidget>(u"rec-bottom-bar"_s)->isVisible());
    EXPECT_EQ(child<QLabel>(u"rec-preview-title"_s)->text(), u"Take for Openers · intro · 00:03"_s);
    EXPECT_EQ(child<AppButton>(u"rec-keep"_s)->text(), u"Keep · next"_s);

    // Space with the keep button focused toggles the preview and presses nothing.
    child<AppButton>(u"rec-keep"_s)->setFocus();
    ASSERT_EQ(previews.size(), 1);
    const QPointer<platform::FakeVideoPlayer> take = previews.at(0);
    ASSERT_TRUE(take->isPlaying());
    press(Qt::Key_Space);
    EXPECT_FALSE(take->isPlaying());
    EXPECT_EQ(phase(), Phase::preview);
    EXPECT_TRUE(enqueued.isEmpty());
    press(Qt::Key_R);
    EXPECT_EQ(phase(), Phase::preview);

    // Keeping by mouse moves on to the play.
    QTest::mouseClick(child<AppButton>(u"rec-keep"_s), Qt::LeftButton);
    testing_support::runUntilIdle();
    EXPECT_EQ(enqueued.size(), 1);
    EXPECT_EQ(screen->controller()->index(), 1);
    EXPECT_EQ(phase(), Phase::idle);
    EXPECT_TRUE(child<QWidget>(u"rec-hold"_s)->isVisible());
    EXPECT_TRUE(child<QWidget>(u"rec-tool-arrow"_s)->isVisible());
    EXPECT_EQ(child<AppButton>(u"rec-skip"_s)->text(), u"Done"_s);
}

TEST_F(TakeRecorderScreenTest, EscapeWithAnUnkeptTakeAsksAndDiscardsOnlyWhenTold)
{
    open();
    press(Qt::Key_R);
    ASSERT_EQ(phase(), Phase::preview);
    ASSERT_EQ(takeFiles().size(), 1);
    press(Qt::Key_Escape);
    AppDialog* asked = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (asked = dialog()) != nullptr; }));
    QStringList texts;
    for (QLabel* label : asked->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Discard this take?"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"It hasn't been kept, so it won't be uploaded."_s));
    EXPECT_EQ(asked->actionButton()->text(), u"Discard"_s);
    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return dialog() == nullptr; }));
    EXPECT_FALSE(screen.isNull());
    EXPECT_EQ(takeFiles().size(), 1);

    QTest::mouseClick(child<AppIconButton>(u"rec-close"_s), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return (asked = dialog()) != nullptr; }));
    QTest::mouseClick(asked->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.isNull(); }));
    EXPECT_TRUE(takeFiles().isEmpty());
    EXPECT_EQ(testing_support::runTask(std::move(pushed)), std::optional(QVariant(false)));
    // The closed screen stopped the session and left the slot empty.
    EXPECT_TRUE(FilmTakeRecorder::captureEndedListener() == nullptr);
    testing_support::runUntilIdle();
    EXPECT_EQ(scripted.sessionsStopped, 1);
}

TEST_F(TakeRecorderScreenTest, WithoutAMicrophoneTheNoticeShowsAndTakesStillPreview)
{
    microphone = false;
    open();
    EXPECT_TRUE(child<QLabel>(u"rec-no-mic"_s)->isVisible());
    EXPECT_EQ(child<QLabel>(u"rec-no-mic"_s)->text(), u"No microphone found — this take will be silent"_s);
    QTest::mouseClick(child<QWidget>(u"rec-button"_s), Qt::LeftButton);
    testing_support::runUntilIdle();
    EXPECT_EQ(phase(), Phase::preview);
    EXPECT_TRUE(child<QWidget>(u"rec-preview"_s)->isVisible());
    // Over the preview the notice gives way; it is back for the next take.
    EXPECT_FALSE(child<QLabel>(u"rec-no-mic"_s)->isVisible());
    QTest::mouseClick(child<AppButton>(u"rec-retake"_s), Qt::LeftButton);
    testing_support::runUntilIdle();
    EXPECT_EQ(phase(), Phase::idle);
    EXPECT_TRUE(child<QLabel>(u"rec-no-mic"_s)->isVisible());
}

// The darkness of a pixel: its lightness, 0 (black) to 255 (white).
int lightnessAt(const QImage& image, QPoint at)
{
    return image.pixelColor(at).lightness();
}

TEST_F(TakeRecorderScreenTest, TheHostRecordsTheStageAloneAndTheHeaderIsShadedOverBrightFilm)
{
    filmFrame = QImage(1280, 720, QImage::Format_RGB32);
    filmFrame.fill(Qt::white);
    open();
    ASSERT_EQ(phase(), Phase::recording);

    // The session names the stage it records: the title card and the film with its drawing, and
    // none of the recorder's controls (the top row with the badge and the notes, the bottom bar
    // with the tools and the record button).
    QString stageName;
    for (const engine::MethodCall& call : scripted.host.calls) {
        if (call.method == u"startSession"_s) {
            stageName = call.argumentMap().value(u"stage"_s).toString();
        }
    }
    ASSERT_FALSE(stageName.isEmpty());
    const QList<QWidget*> named = window.window()->findChildren<QWidget*>(stageName);
    ASSERT_EQ(named.size(), 1);
    const QWidget* stage = named.first();
    for (const char* inside : {"rec-title-card", "rec-surface", "rec-canvas"}) {
        EXPECT_TRUE(stage->isAncestorOf(child<QWidget>(QString::fromLatin1(inside)))) << inside;
    }
    for (const char* outside : {"rec-top-row", "recording-banner", "rec-no-mic", "rec-header", "rec-bottom-bar",
                                "rec-button", "rec-tool-pen", "rec-close"}) {
        EXPECT_FALSE(stage->isAncestorOf(child<QWidget>(QString::fromLatin1(outside)))) << outside;
    }

    // On to the play, whose film is white: the header stays readable over it.
    press(Qt::Key_R);
    QTest::mouseClick(child<AppButton>(u"rec-keep"_s), Qt::LeftButton);
    testing_support::runUntilIdle();
    ASSERT_EQ(screen->controller()->index(), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return child<QWidget>(u"rec-hold"_s)->isVisible(); }));
    QWidget* header = child<QWidget>(u"rec-header"_s);
    QWidget* top = child<QWidget>(u"rec-top-row"_s);
    const QImage shown = window.window()->grab().toImage();
    const QPoint origin = top->mapTo(window.window(), QPoint(0, 0));
    // The film under the middle of the row is white where nothing covers it...
    const QPoint belowRow = origin + QPoint(top->width() / 2, top->height() + 40);
    EXPECT_GT(lightnessAt(shown, belowRow), 240);
    // ...and dark behind the header's white text, at the height of its letters and at the row's top.
    const QPoint besideHeader(origin.x() + top->width() * 6 / 10,
                              header->mapTo(window.window(), QPoint(0, header->height() / 2)).y());
    EXPECT_LT(lightnessAt(shown, besideHeader), 110);
    EXPECT_LT(lightnessAt(shown, origin + QPoint(top->width() / 2, 4)), 90);
}

} // namespace
