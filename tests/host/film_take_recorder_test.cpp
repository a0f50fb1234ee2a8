/*
 * Records takes of a live window through the recording channel and inspects both the answers and
 * the MP4 files. A session comes first and prepares the window, the microphone and the keep-awake
 * activity; takes are started and stopped inside it. A take is written under a hidden partial name
 * and gets its own name when it is finished, so several tests look for leftovers in the takes
 * folder. Some tests hold the pacing to a single frame to reach states without frames. The last
 * one runs this same program as a child and kills it in the middle of a take.
 */
#include <tests/host/support/media_fixtures.h>
#include <tests/host/support/record_channel_harness.h>
#include <tests/support/test_support.h>

#include <engine/messenger_table.h>
#include <engine/method_channel.h>
#include <host/main_host_window.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using host_testing::MediaInspector;
using host_testing::NumberedFrame;
using host_testing::RecordChannelHarness;

namespace {

// 3600 seconds of 1'000'000'000 nanoseconds each, far longer than any test here runs.
constexpr int64_t kHour = 3600ll * 1'000'000'000;
// Pacing under which a session takes its first frame and no other: takes stay without frames.
const host::FramePacer::Timing kOneFrameOnly{kHour, kHour};

// A window whose right half changes every time it is painted, and which repaints 60 times a second
// while animating. Its left half is always the same orange.
class ChangingWindow : public QWidget {
public:
    static inline const QColor kLeft{240, 120, 20};

    ChangingWindow()
    {
        resize(640, 400);
        // One tick every 16 ms gives about 62 repaints a second, more than the 30 frames a second
        // a take may hold, so there is a new picture for each frame.
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    }
    // Without this call the window paints only when the system asks for it, which suits the tests
    // that want no stream of changes.
    void animate() { m_timer.start(); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), kLeft);
        // The hue moves by 5 degrees with each paint, so neighbouring pictures differ. It comes
        // round after 72 paints: paint 1 and paint 73 both give hue 5.
        painter.fillRect(QRect(width() / 2, 0, width() / 2, height()), QColor::fromHsv((paints * 5) % 360, 200, 200));
    }

private:
    QTimer m_timer;
};

// The expected outcome of one call. An empty pair of braces stands for success, and a code without
// a message leaves the wording unchecked.
struct Expected {
    QString code; // empty: success
    QString message = {};
};

// Checks that the answer came, that it came on the main thread, and its outcome. The ASSERT leaves
// only this helper, so a caller goes on after a missing answer and must not rely on it having
// stopped the test.
void expectAnswer(const std::optional<host_testing::ReceivedAnswer>& answer, const Expected& expected)
{
    ASSERT_TRUE(answer.has_value()) << "no answer";
    EXPECT_EQ(answer->thread, QCoreApplication::instance()->thread());
    if (expected.code.isEmpty()) {
        EXPECT_TRUE(answer->outcome.isSuccess())
            << answer->outcome.code.toStdString() << ": " << answer->outcome.message.toStdString();
    } else {
        // The message is printed when the code differs, which shows what the host complained
        // about.
        EXPECT_EQ(answer->outcome.code, expected.code) << answer->outcome.message.toStdString();
        if (!expected.message.isEmpty()) {
            EXPECT_EQ(answer->outcome.message, expected.message);
        }
        EXPECT_FALSE(answer->outcome.details.isValid());
    }
}

// Waits for the first paint before a test begins, so that the window has a picture to capture. The
// window outlives the recorders built on it, since those are local to each test.
class FilmTakeRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.show();
        ASSERT_TRUE(testing_support::waitUntil([&] { return m_window.paints > 0; }));
    }

    ChangingWindow m_window;
};

TEST_F(FilmTakeRecorderTest, AThreeSecondTakeOfAChangingWindowIsAPlayableMp4)
{
    RecordChannelHarness recorder(&m_window);
    m_window.animate();
    const QString take = recorder.takePath(u"tape1_cut1_1700000000000.mp4"_s);
    expectAnswer(recorder.call(u"startSession"_s, QVariantMap{{u"micEnabled"_s, true}}), {});
    // The session takes the frame off the window while it lasts; the check after stopSession makes
    // sure it is put back.
    EXPECT_TRUE(m_window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(recorder.keepAwake().held());
    EXPECT_EQ(recorder.keepAwake().reasons, QStringList{u"Recording a teach tape"_s});
    // The take lasts as long as it was open: at most from the start call to the stop's answer (frames
    // may come in while either call is on its way), at least from the start's answer to the stop call.
    QElapsedTimer outer;
    // Starts before the startTake call, while the second clock starts after its answer. The true
    // length of the take lies between what the two of them measure.
    outer.start();
    expectAnswer(recorder.call(u"startTake"_s, QVariantMap{{u"path"_s, take}}), {});
    QElapsedTimer open;
    open.start();
    EXPECT_TRUE(recorder.call(u"isRecording"_s)->outcome.value.toBool());
    QTest::qWait(3000); // a three-second take, in real time
    // Read before stopTake is sent, so it is the shortest time for which the take was certainly
    // open.
    const double innerSeconds = static_cast<double>(open.elapsed()) / 1000;
    const auto stopped = recorder.call(u"stopTake"_s);
    // On a busy machine the stop may arrive a little late.
    const double openSeconds = static_cast<double>(open.elapsed()) / 1000;
    const double outerSeconds = static_cast<double>(outer.elapsed()) / 1000;
    expectAnswer(stopped, {});
    expectAnswer(recorder.call(u"stopSession"_s), {});
    EXPECT_FALSE(m_window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(recorder.keepAwake().held());

    const QVariantMap result = stopped->outcome.value.toMap();
    EXPECT_EQ(result.value(u"path"_s).toString(), take);
    EXPECT_EQ(result.value(u"durationSec"_s).typeId(), QMetaType::Double);
    const double duration = result.value(u"durationSec"_s).toDouble();
    EXPECT_GE(duration, 2.8);
    // The upper limit grows with a slow machine: if the whole span took 3.4 s, a duration up to
    // 3.5 s passes. On a fast one the limit stays at 3.2 s.
    EXPECT_LE(duration, std::max(3.2, outerSeconds + 0.1));
    EXPECT_GE(duration, innerSeconds - 0.2);
    // The tolerance is widened by the time the start call took, because the take may have begun at
    // any point during that call.
    EXPECT_NEAR(duration, openSeconds, 0.2 + (outerSeconds - openSeconds));
    const QFileInfo file(take);
    EXPECT_EQ(result.value(u"sizeBytes"_s).toLongLong(), file.size());
    // One millisecond of slack allows for rounding of the file time.
    EXPECT_NEAR(result.value(u"modifiedMs"_s).toLongLong(), file.lastModified().toMSecsSinceEpoch(), 1);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(take).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Hidden files are listed too, since a leftover partial file has a name that starts with a
    // dot.
    EXPECT_EQ(QDir(recorder.takesFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{file.fileName()});

    const auto facts = MediaInspector::facts(take);
    ASSERT_TRUE(facts.opened);
    QStringList codecs;
    for (const auto& stream : facts.streams) {
        codecs += stream.codec;
    }
    // Sorted because the order of the sound and video streams in the file does not matter here.
    codecs.sort();
    EXPECT_EQ(codecs, (QStringList{u"aac"_s, u"h264"_s}));
    EXPECT_NEAR(facts.durationSeconds, duration, 0.01);
    // With the index ahead of the media data, a player can start before it has read the whole
    // file.
    EXPECT_LT(facts.topLevelBoxes.indexOf(u"moov"_s), facts.topLevelBoxes.indexOf(u"mdat"_s));
    // A frame is written when the window's picture changed, at most 30 a second. The window changes
    // all the time, so frames come through the whole take (how many of them a busy machine captures
    // is its speed, not what is asserted here).
    const std::vector<NumberedFrame> frames = MediaInspector::numberedFrames(take);
    ASSERT_GE(frames.size(), 3u);
    // One above the limit of 30, since a frame at each end of a short take pushes the average up:
    // 91 frames in 3 s are already 30.3 a second.
    EXPECT_LE(static_cast<double>(frames.size()) / facts.durationSeconds, 31);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_LT(frames[i].seconds - frames[i - 1].seconds, 1.0) << "no frame between " << frames[i - 1].seconds
                                                                  << " s and " << frames[i].seconds << " s";
    }
    // With the gaps checked above, this and the next line rule out a take whose picture begins
    // late or freezes before the end.
    EXPECT_LT(frames.front().seconds, 1.0);
    EXPECT_GT(frames.back().seconds, facts.durationSeconds - 1.0);
    // The fake microphone's tone is in the take.
    EXPECT_GT(MediaInspector::sound(take).rms(0.5, 2.5), 0.2);

    const QImage first = MediaInspector::firstVideoFrame(take);
    ASSERT_EQ(first.size(), QSize(640, 400));
    // The middle of the orange left half, which spans x from 0 to 319. The tolerance of 12 leaves
    // room for what video compression and colour conversion do to a plain colour.
    const QColor left = first.pixelColor(160, 200);
    EXPECT_NEAR(left.red(), ChangingWindow::kLeft.red(), 12);
    EXPECT_NEAR(left.green(), ChangingWindow::kLeft.green(), 12);
    EXPECT_NEAR(left.blue(), ChangingWindow::kLeft.blue(), 12);
}

// A plain coloured widget.
class Patch : public QWidget {
public:
    Patch(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

TEST_F(FilmTakeRecorderTest, ASessionNamingAStageRecordsThatWidgetAloneAtItsSize)
{
    // The stage (green, a quarter of the window) and a red badge laid over its corner.
    auto* stage = new Patch(QColor(30, 160, 60), &m_window);
    // The session finds the stage by this object name, which is passed as its stage argument.
    stage->setObjectName(u"rec-stage"_s);
    stage->setGeometry(40, 60, 320, 200);
    auto* badge = new Patch(QColor(220, 30, 30), &m_window);
    badge->setGeometry(280, 60, 80, 40);
    stage->show();
    badge->show();
    // The badge must lie on top of the stage, or the test could not tell a recording of the stage
    // alone from a cut-out of the window.
    badge->raise();
    RecordChannelHarness recorder(&m_window);
    m_window.animate();
    const QString take = recorder.takePath(u"tape1_cut2_1700000000000.mp4"_s);
    expectAnswer(recorder.call(u"startSession"_s, QVariantMap{{u"micEnabled"_s, true}, {u"stage"_s, u"rec-stage"_s}}), {});
    expectAnswer(recorder.call(u"startTake"_s, QVariantMap{{u"path"_s, take}}), {});
    QTest::qWait(600);
    expectAnswer(recorder.call(u"stopTake"_s), {});
    expectAnswer(recorder.call(u"stopSession"_s), {});

    const QImage first = MediaInspector::firstVideoFrame(take);
    ASSERT_EQ(first.size(), QSize(320, 200));
    // The stage starts at (40, 60) and the badge at (280, 60), so inside the stage the badge
    // covers x from 240 to 319 and y from 0 to 39. The last point, (300, 20), lies under it and
    // must still be green.
    for (const QPoint at : {QPoint(20, 20), QPoint(160, 100), QPoint(300, 180), QPoint(300, 20)}) {
        const QColor pixel = first.pixelColor(at);
        EXPECT_NEAR(pixel.red(), 30, 16) << at.x() << "," << at.y();
        EXPECT_NEAR(pixel.green(), 160, 16) << at.x() << "," << at.y();
        EXPECT_NEAR(pixel.blue(), 60, 16) << at.x() << "," << at.y();
    }
}

TEST_F(FilmTakeRecorderTest, WithoutAMicrophoneTakesHaveASilentSoundTrackAndNoError)
{
    RecordChannelHarness recorder(&m_window, {.microphoneAvailable = false});
    m_window.animate();
    const QString take = recorder.takePath(u"quiet.mp4"_s);
    // No arguments are given, so this also covers the microphone setting being left out.
    expectAnswer(recorder.call(u"startSession"_s), {});
    expectAnswer(recorder.call(u"startTake"_s, QVariantMap{{u"path"_s, take}}), {});
    QTest::qWait(1000); // a one-second take, in real time
    expectAnswer(recorder.call(u"stopTake"_s), {});
    const auto sound = MediaInspector::sound(take);
    EXPECT_EQ(sound.sampleRate, 44100);
    // At 44100 samples a second, 40000 of them are about 0.9 s. The silent track therefore runs
    // along with the take and is not merely present.
    EXPECT_GT(sound.samples.size(), 40000u);
    EXPECT_LT(sound.rms(0, 1), 0.001);
    // The absent microphone is not reported to the application as an event either.
    EXPECT_TRUE(recorder.events().empty());
}

// The channel's answers in each state, as the application sees them.
TEST_F(FilmTakeRecorderTest, StatesAndErrors)
{
    // One call and what it must answer. The steps of a case run in order on one recorder, so each
    // step depends on the state the earlier ones left.
    struct Step {
        QString method;
        QVariant arguments;
        Expected expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const QString outsideFolder = QDir::temp().filePath(u"outside_take.mp4"_s);
    // TAKES stands in for the takes folder, which is not known until a recorder exists. The loop
    // below puts the real folder in.
    const auto takeAt = [](const QString& name) { return QVariantMap{{u"path"_s, QString(u"TAKES/"_s + name)}}; };
    const Case cases[] = {
        {"start without a session",
         {{u"startTake"_s, takeAt(u"a.mp4"_s), {u"no_session"_s, u"Start the recording session first"_s}}}},
        {"stop without a take",
         {{u"stopTake"_s, {}, {u"no_take"_s, u"Nothing is being recorded"_s}},
          {u"startSession"_s, {}, {}},
          {u"stopTake"_s, {}, {u"no_take"_s, u"Nothing is being recorded"_s}}}},
        {"a path outside film_takes",
         {{u"startSession"_s, {}, {}},
          {u"startTake"_s, QVariantMap{{u"path"_s, outsideFolder}}, {u"bad_args"_s}},
          {u"startTake"_s, takeAt(u"../escape.mp4"_s), {u"bad_args"_s}},
          {u"discard"_s, QVariantMap{{u"path"_s, outsideFolder}}, {u"bad_args"_s}},
          {u"isRecording"_s, {}, {}}}},
        {"a path that isn't text",
         {{u"startSession"_s, {}, {}},
          {u"startTake"_s, {}, {u"bad_args"_s, u"startTake needs path"_s}},
          {u"startTake"_s, QVariantList{u"a.mp4"_s}, {u"bad_args"_s, u"startTake needs path"_s}},
          {u"startTake"_s, QVariantMap{{u"path"_s, qint64(1)}}, {u"bad_args"_s, u"startTake needs path"_s}}}},
        {"a take while one records",
         {{u"startSession"_s, {}, {}},
          {u"startTake"_s, takeAt(u"a.mp4"_s), {}},
          {u"startTake"_s, takeAt(u"b.mp4"_s), {u"busy"_s, u"A take is already recording"_s}}}},
        {"a take without frames",
         {{u"startSession"_s, {}, {}},
          {u"startTake"_s, takeAt(u"a.mp4"_s), {}},
          {u"stopTake"_s, {}, {u"empty"_s, u"No frames were captured — try again"_s}},
          {u"stopTake"_s, {}, {u"no_take"_s, u"Nothing is being recorded"_s}}}},
        {"two sessions",
         {{u"startSession"_s, {}, {}}, {u"startSession"_s, QVariantMap{{u"micEnabled"_s, false}}, {}},
          {u"stopSession"_s, {}, {}}, {u"stopSession"_s, {}, {}}}},
        {"an unknown method", {{u"startRecording"_s, {}, {u"not_implemented"_s}}}},
        {"a stage that isn't in the window",
         {{u"startSession"_s, QVariantMap{{u"stage"_s, u"no-such-stage"_s}},
           {u"start_failed"_s, u"Couldn't find the stage to record in the Gridwright window"_s}},
          {u"startTake"_s, takeAt(u"a.mp4"_s), {u"no_session"_s, u"Start the recording session first"_s}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts without a session. The pacing lets a session take
        // its first frame and no more, so a take started afterwards stays empty and stopTake can
        // answer that no frames were captured.
        RecordChannelHarness recorder(&m_window, {.pacing = kOneFrameOnly});
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.method.toStdString());
            QVariant arguments = step.arguments;
            // Anything that is not a map is sent just as written, so the list and the missing
            // arguments reach the channel in their wrong form.
            if (arguments.typeId() == QMetaType::QVariantMap) {
                QVariantMap map = arguments.toMap();
                // Replaces text only. Calling toString on the number case would turn it into text
                // and spoil what that case tests.
                if (map.value(u"path"_s).typeId() == QMetaType::QString) {
                    map[u"path"_s] = map.value(u"path"_s).toString().replace(u"TAKES"_s, recorder.takesFolder());
                }
                arguments = map;
            }
            const auto answer = recorder.call(step.method, arguments);
            // An unknown method has an outcome of its own and is not an error with a code, so
            // expectAnswer cannot judge it. The code in the table is just a marker for this
            // branch.
            if (step.expected.code == u"not_implemented"_s) {
                ASSERT_TRUE(answer.has_value());
                EXPECT_TRUE(answer->outcome.isNotImplemented());
            } else {
                expectAnswer(answer, step.expected);
            }
        }
        // Neither a refused startTake nor a refused discard may create a file outside the takes
        // folder.
        EXPECT_FALSE(QFile::exists(outsideFolder));
        // Nothing is left in the takes folder by a take that didn't finish.
        const QStringList left = QDir(recorder.takesFolder()).entryList(QDir::Files | QDir::Hidden);
        // This case ends with its first take still open, so a partial file may be there. In the
        // other cases the folder must be empty, even after a take that failed for lack of frames.
        if (std::string(c.name) != "a take while one records") {
            EXPECT_TRUE(left.isEmpty()) << left.join(u", "_s).toStdString();
        }
    }
}

TEST_F(FilmTakeRecorderTest, AStartWhileOneIsStartingJoinsIt)
{
    RecordChannelHarness recorder(&m_window, {.pacing = kOneFrameOnly});
    // Both calls are sent before either is answered, so the second arrives while the session is
    // still starting.
    const auto first = recorder.callLater(u"startSession"_s);
    const auto second = recorder.callLater(u"startSession"_s, QVariantMap{{u"micEnabled"_s, false}});
    ASSERT_TRUE(testing_support::waitUntil([&] { return first->has_value() && second->has_value(); }));
    expectAnswer(*first, {});
    expectAnswer(*second, {});
    // Both callers hear success, but the generation shows that one session was made, and the
    // keep-awake count that its activity began once.
    EXPECT_EQ(recorder.recorder().sessionGeneration(), 1);
    EXPECT_EQ(recorder.keepAwake().begins, 1);
    // One microphone, as the first call asked.
    EXPECT_EQ(recorder.microphone().started.load(), 1);
    EXPECT_TRUE(recorder.call(u"isSessionActive"_s)->outcome.value.toBool());
}

TEST_F(FilmTakeRecorderTest, ALateStopReportOfAnEarlierSessionChangesNothing)
{
    RecordChannelHarness recorder(&m_window, {.pacing = kOneFrameOnly});
    expectAnswer(recorder.call(u"startSession"_s), {});
    // Each session has its own generation number. It is kept here so that a report can be sent in
    // the name of a session that has already ended.
    const int earlier = recorder.recorder().sessionGeneration();
    expectAnswer(recorder.call(u"stopSession"_s), {});
    expectAnswer(recorder.call(u"startSession"_s), {});
    expectAnswer(recorder.call(u"startTake"_s, QVariantMap{{u"path"_s, recorder.takePath(u"a.mp4"_s)}}), {});

    // The report carries the old number while a newer session is recording. It must leave the
    // session and the take running and send no event.
    recorder.recorder().captureEnded(earlier, u"the window went away"_s);
    EXPECT_TRUE(recorder.call(u"isSessionActive"_s)->outcome.value.toBool());
    EXPECT_TRUE(recorder.call(u"isRecording"_s)->outcome.value.toBool());
    EXPECT_TRUE(recorder.events().empty());

    // The same report under the current number does end the session: the event is sent, the
    // keep-awake is released and the window gets its frame back.
    recorder.recorder().captureEnded(recorder.recorder().sessionGeneration(), QString());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !recorder.events().empty(); }));
    EXPECT_EQ(recorder.events().front(), (QVariantMap{{u"kind"_s, u"captureEnded"_s},
                                                      {u"message"_s, u"Recording stopped: the screen capture ended"_s}}));
    EXPECT_FALSE(recorder.call(u"isSessionActive"_s)->outcome.value.toBool());
    EXPECT_FALSE(recorder.keepAwake().held());
    EXPECT_FALSE(m_window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(FilmTakeRecorderTest, WhenTheWindowGoesAwayTheTakeIsDroppedAndTheApplicationHears)
{
    // Made with new, apart from the fixture's window, because the test deletes it while the
    // recorder is still using it.
    auto* window = new ChangingWindow;
    window->show();
    window->animate();
    RecordChannelHarness recorder(window);
    const QString take = recorder.takePath(u"a.mp4"_s);
    expectAnswer(recorder.call(u"startSession"_s), {});
    expectAnswer(recorder.call(u"startTake"_s, QVariantMap{{u"path"_s, take}}), {});
    // Waits for real frames, so that the window disappears from a take that is under way and not
    // from one that is just being set up.
    ASSERT_TRUE(testing_support::waitUntil([&] { return recorder.recorder().statistics().framesEncoded > 5; }));
    delete window;
    ASSERT_TRUE(testing_support::waitUntil([&] { return !recorder.events().empty(); }));
    EXPECT_EQ(recorder.events().front().value(u"message"_s).toString(), u"Recording stopped: the screen capture ended"_s);
    // The open take was dropped with the session, so stopping it finds nothing to stop, and the
    // check below finds neither a finished nor a partial file.
    expectAnswer(recorder.call(u"stopTake"_s), {u"no_take"_s, u"Nothing is being recorded"_s});
    EXPECT_TRUE(QDir(recorder.takesFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Compares counts instead of asking for one stop, so it holds however often the microphone was
    // started.
    EXPECT_EQ(recorder.microphone().stopped.load(), recorder.microphone().started.load());
}

TEST_F(FilmTakeRecorderTest, DiscardDeletesOnlyTakesAndAlwaysAnswers)
{
    RecordChannelHarness recorder(&m_window, {.pacing = kOneFrameOnly});
    // No session has run yet, so the test makes the folder itself before it puts a file there.
    QDir().mkpath(recorder.takesFolder());
    const QString kept = recorder.takePath(u"old_take.mp4"_s);
    QFile(kept).open(QIODevice::WriteOnly);
    // A missing file and, below, a call without a path both answer success, so the application can
    // discard without checking first. A path outside the folder is refused, as the table of states
    // shows.
    expectAnswer(recorder.call(u"discard"_s, QVariantMap{{u"path"_s, recorder.takePath(u"missing.mp4"_s)}}), {});
    expectAnswer(recorder.call(u"discard"_s), {});
    expectAnswer(recorder.call(u"discard"_s, QVariantMap{{u"path"_s, kept}}), {});
    EXPECT_FALSE(QFile::exists(kept));
}

TEST_F(FilmTakeRecorderTest, StartingATakeOverAnOldFileReplacesIt)
{
    RecordChannelHarness recorder(&m_window, {.pacing = kOneFrameOnly});
    QDir().mkpath(recorder.takesFolder());
    const QString take = recorder.takePath(u"retake.mp4"_s);
    QFile old(take);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the earlier take");
    old.close();
    expectAnswer(recorder.call(u"startSession"_s), {});
    expectAnswer(recorder.call(u"startTake"_s, QVariantMap{{u"path"_s, take}}), {});
    // The old file is gone as soon as the take has started, not when it ends. The new recording
    // grows under its partial name, so nothing stands under the final name meanwhile.
    EXPECT_FALSE(QFile::exists(take));
}

TEST_F(FilmTakeRecorderTest, TheDisplayIsKeptAwakeByOneActivityAtATime)
{
    RecordChannelHarness recorder(&m_window, {.pacing = kOneFrameOnly});
    // Takes a QVariant and not a bool, so that a test can also send a value of the wrong type.
    const auto idle = [&](const QVariant& disabled) {
        expectAnswer(recorder.call(u"setIdleTimerDisabled"_s, QVariantMap{{u"disabled"_s, disabled}}), {});
    };
    // The second request finds the display already held and must not begin another activity, since
    // one release has to be enough to end it.
    idle(true);
    idle(true);
    EXPECT_EQ(recorder.keepAwake().begins, 1);
    idle(false);
    EXPECT_EQ(recorder.keepAwake().ends, 1);
    idle(false);
    // Text is not a yes or no and nothing is held at this point, so the count of ends stays at 1.
    idle(u"yes"_s);
    EXPECT_EQ(recorder.keepAwake().ends, 1);
    idle(true);
    // Stopping releases the display even though no session was started and the hold came from
    // setIdleTimerDisabled.
    expectAnswer(recorder.call(u"stopSession"_s), {});
    EXPECT_FALSE(recorder.keepAwake().held());
    EXPECT_EQ(recorder.call(u"isAvailable"_s)->outcome.value, QVariant(true));
}

// Child mode of the test below: records a take of the name given by the environment, in the
// application's film_takes folder, until killed; prints "RECORDING" and the take's path once
// frames are being written.
constexpr char kChildTakeVariable[] = "GRIDWRIGHT_TEST_TAKE_NAME";

// The DISABLED_ prefix keeps this out of a normal run; the crash test asks for it by filter.
// Without the variable it skips, so running the disabled tests by hand does not start a recording.
TEST(TakeRecorderChild, DISABLED_RecordsThroughTheRealHostUntilKilled)
{
    const QString name = qEnvironmentVariable(kChildTakeVariable);
    if (name.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of the crash test";
    }
    const QString take =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/film_takes/"_s + name;
    host::MainHostWindow window;
    QString error;
    // Loads the real application library, so the take goes through the real host and not through
    // the harness with its fake microphone.
    ASSERT_TRUE(window.awakeFromNib(testing_support::binDir() + u"/libApp.so"_s, &error)) << error.toStdString();
    window.show();
    engine::TableMessenger appMessenger(window.appMessengerTable());
    engine::MethodChannel channel(appMessenger, u"gridwright/film_record"_s);
    ASSERT_TRUE(host_testing::callAndWait(channel, u"startSession"_s)->outcome.isSuccess());
    const auto started = host_testing::callAndWait(channel, u"startTake"_s, QVariantMap{{u"path"_s, take}});
    ASSERT_TRUE(started->outcome.isSuccess()) << started->outcome.message.toStdString();
    // Gives 0 when the variable is not set, which is the crash test's case, and the child then
    // records until it is killed.
    const int seconds = qEnvironmentVariableIntValue("GRIDWRIGHT_TEST_TAKE_SECONDS");
    if (seconds > 0) {
        // Stops by itself: a short take through the real host, for a look at the result.
        QTest::qWait(seconds * 1000);
        const auto stopped = host_testing::callAndWait(channel, u"stopTake"_s);
        std::printf("TAKE %s\n", stopped->outcome.isSuccess()
                                     ? QString::number(stopped->outcome.value.toMap().value(u"durationSec"_s).toDouble()).toUtf8().constData()
                                     : stopped->outcome.message.toUtf8().constData());
        return;
    }
    // Two encoded frames prove that the take is being written before the parent is told that it
    // may kill this process.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return window.takeRecorder()->statistics().framesEncoded >= 2; }, 20000));
    std::printf("RECORDING %s\n", take.toUtf8().constData());
    // Output to a pipe is held in a buffer. Without the flush the line could stay there during the
    // wait below, and the parent would not see it.
    std::fflush(stdout);
    // Keeps the take open for the parent to interrupt. The limit of one minute ends the child if
    // the parent never kills it.
    QTest::qWait(60000);
}

TEST(FilmTakeRecorder, KillingTheHostInTheMiddleOfATakeLeavesNoFileUnderItsName)
{
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildTakeVariable), u"tape_cut_1700000000000.mp4"_s);
    // A home of its own keeps the child's takes away from those of the user who runs the tests.
    environment.insert(u"HOME"_s, home.path());
    child.setProcessEnvironment(environment);
    // Runs this same test program again, limited to the child test and with disabled tests
    // allowed.
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter=TakeRecorderChild.*"_s});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    // Collects output until the marker appears, 30 s have passed or the child has ended. The text
    // is added up because the marker may arrive in pieces.
    while (!output.contains("RECORDING ") && waited.elapsed() < 30000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(500);
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("RECORDING ")) << output.toStdString();
    // Skips the 10 characters of the marker, counting its space, and takes the rest of that line
    // as the path.
    const QString take = QString::fromUtf8(output.mid(output.indexOf("RECORDING ") + 10)).section(u'\n', 0, 0);
    // Makes sure that the child's data folder really followed HOME, before its content is compared
    // with an exact list.
    ASSERT_TRUE(take.startsWith(home.path())) << take.toStdString();
    // The take is being written, under its partial name.
    EXPECT_EQ(QDir(QFileInfo(take).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{u".tape_cut_1700000000000.mp4.partial"_s});
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // The kill takes effect on its own time, so the final check waits until the process has ended.
    // SIGKILL cannot be caught, so the child had no chance to tidy up or to finish the file.
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_FALSE(QFile::exists(take));
}

} // namespace
