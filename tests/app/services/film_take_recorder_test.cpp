/*
 * Runs FilmTakeRecorder against a fake host, a settable clock and a temporary documents folder, so
 * that host answers, times and paths are fixed by the test. In most cases the test sets
 * `host.answer`, runs one recorder task to its end with runTask, then checks the result together
 * with what the host recorded in `host.calls`. The path and discard cases also look at real files
 * below `dir`. The last case runs the other way: calls sent from the host's channel reach the
 * handler the recorder installs and, through a listener shared by the whole class, the test.
 */
#include <app/services/film_take_recorder.h>
#include <app/services/host_channel_call.h>

#include <engine/engine_messenger.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>

#include <tests/app/support/fake_record_host.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

class FilmTakeRecorderTest : public ::testing::Test {
protected:
    // A null host gives a recorder without a messenger. The host and the clock are handed over as
    // plain pointers, so both must outlive the returned recorder and the tasks started on it.
    FilmTakeRecorder recorder(FakeRecordHost* host)
    {
        FilmTakeRecorder::Dependencies dependencies;
        dependencies.messenger = host != nullptr ? &host->appSide() : nullptr;
        dependencies.clock = &clock;
        // Copied so that the closure holds its own string and does not refer back to the fixture.
        const QString documents = dir.path();
        dependencies.documentsDirectory = [documents]() -> QCoro::Task<QString> { co_return documents; };
        return FilmTakeRecorder(std::move(dependencies));
    }

    QTemporaryDir dir;
    // The milliseconds do not end in 000, so a file name built from whole seconds would fail the
    // comparison in the path test.
    platform::FakeClock clock{QDateTime::fromMSecsSinceEpoch(1'760'000'000'123)};
};

TEST_F(FilmTakeRecorderTest, IsAvailableIsTheHostsTrueAndFalseForEverythingElse)
{
    // Only a real boolean true counts as available. Text such as "yes" is not converted, and an
    // error or an unimplemented method becomes false instead of failing the task.
    const struct {
        const char* name;
        std::function<void(engine::MethodResult&)> answer;
        bool available;
    } cases[] = {
        {"true", [](engine::MethodResult& r) { r.success(true); }, true},
        {"false", [](engine::MethodResult& r) { r.success(false); }, false},
        {"null", [](engine::MethodResult& r) { r.success(); }, false},
        {"text", [](engine::MethodResult& r) { r.success(u"yes"_s); }, false},
        {"the plug-in is missing", [](engine::MethodResult& r) { r.error(u"unavailable"_s, u"no plug-in"_s); }, false},
        {"not implemented", [](engine::MethodResult& r) { r.notImplemented(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecordHost host;
        host.answer = [&c](const engine::MethodCall&, engine::MethodResult& result) { c.answer(result); };
        EXPECT_EQ(testing_support::runTask(recorder(&host).isAvailable()), c.available);
        // Asserted, not just expected, because the next line indexes the list and an empty one has
        // no entry 0.
        ASSERT_EQ(host.calls.size(), 1);
        EXPECT_EQ(host.calls[0].method, u"isAvailable"_s);
    }
    // Two ways of having nobody to ask: a messenger without a handler behind it, and no messenger
    // at all. Comparing with false is stricter than EXPECT_FALSE here, as a task that did not
    // finish gives an empty optional, which is not equal to false.
    FakeRecordHost unhandled(false);
    EXPECT_EQ(testing_support::runTask(recorder(&unhandled).isAvailable()), false);
    EXPECT_EQ(testing_support::runTask(recorder(nullptr).isAvailable()), false);
}

TEST_F(FilmTakeRecorderTest, NewTakePathsAreCleanNamesInTheTakesFolderWhichIsMade)
{
    FakeRecordHost host;
    const QString takes = dir.filePath(u"film_takes"_s);
    // The folder must be absent first; otherwise the isDir check further down would not show that
    // newTakePath made it.
    ASSERT_FALSE(QFileInfo::exists(takes));
    const FilmTakeRecorder client = recorder(&host);
    // The space and the slash each become an underscore, then the clock's milliseconds and the
    // extension follow: "tape 1_intro_s/2" gives "tape_1_intro_s_2_1760000000123.mp4".
    const std::optional<QString> first = testing_support::runTask(client.newTakePath(u"tape 1_intro_s/2"_s));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, takes + u"/tape_1_intro_s_2_1760000000123.mp4"_s);
    EXPECT_TRUE(QFileInfo(takes).isDir());
    // The take name stays the same, so the moved clock is what has to make the second path differ
    // from the first.
    clock.advanceMs(1);
    clock.setNow(clock.now().addMSecs(1));
    const std::optional<QString> second = testing_support::runTask(client.newTakePath(u"tape 1_intro_s/2"_s));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    // Making a path is the app's own work; the host is not asked.
    EXPECT_TRUE(host.calls.isEmpty());

    // A run of unsuitable characters shrinks to one underscore: the four in "a..//b" give "a_b",
    // and the umlaut with the space after it gives "_b". Underscores and hyphens already in the
    // name are kept, so "t-1__c" keeps its double underscore. An empty name stays empty.
    const struct {
        QString name;
        QString clean;
    } names[] = {
        {u"t_c"_s, u"t_c"_s}, {u"t-1__c"_s, u"t-1__c"_s}, {u"a..//b"_s, u"a_b"_s}, {u"ä b"_s, u"_b"_s}, {u""_s, u""_s},
    };
    for (const auto& n : names) {
        EXPECT_EQ(FilmTakeRecorder::cleanTakeName(n.name), n.clean) << n.name.toStdString();
    }
}

TEST_F(FilmTakeRecorderTest, StopTakeReadsAnswersOfEveryShape)
{
    // The value expected for modifiedMs wherever the host sends no usable time. The clock is not
    // moved in this test, so one reading serves all cases.
    const qint64 now = clock.nowMs();
    // Each entry is read on its own, and a missing or mistyped one falls back alone: path to a
    // null string, duration and size to 0, time to now. Numbers may come as integer or real, so 3
    // becomes 3.0 and 10.9 bytes are cut to 10. The text "3" is not parsed, and true is not taken
    // as 1.
    const struct {
        const char* name;
        QVariant answer;
        RecordedTake take;
    } cases[] = {
        {"full", QVariantMap{{u"path"_s, u"/t/a.mp4"_s}, {u"durationSec"_s, 2.5}, {u"sizeBytes"_s, 4096}, {u"modifiedMs"_s, 77}},
         RecordedTake{u"/t/a.mp4"_s, 2.5, 4096, 77}},
        {"path and an integer duration", QVariantMap{{u"path"_s, u"/t/b.mp4"_s}, {u"durationSec"_s, 3}},
         RecordedTake{u"/t/b.mp4"_s, 3.0, 0, now}},
        {"null", QVariant(), RecordedTake{QString(), 0.0, 0, now}},
        {"empty map", QVariantMap{}, RecordedTake{QString(), 0.0, 0, now}},
        {"mistyped entries",
         QVariantMap{{u"path"_s, 5}, {u"durationSec"_s, u"3"_s}, {u"sizeBytes"_s, true}, {u"modifiedMs"_s, u"x"_s}},
         RecordedTake{QString(), 0.0, 0, now}},
        {"real size and time", QVariantMap{{u"sizeBytes"_s, 10.9}, {u"modifiedMs"_s, 12.0}},
         RecordedTake{QString(), 0.0, 10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecordHost host;
        host.answer = [&c](const engine::MethodCall&, engine::MethodResult& result) { result.success(c.answer); };
        EXPECT_EQ(testing_support::runTask(recorder(&host).stopTake()), c.take);
        EXPECT_EQ(host.calls.last().method, u"stopTake"_s);
    }

    // Not a map: a type error, which is not the host's error.
    FakeRecordHost listing;
    listing.answer = [](const engine::MethodCall&, engine::MethodResult& result) { result.success(QVariantList{1}); };
    const FilmTakeRecorder client = recorder(&listing);
    bool typeError = false;
    bool hostError = false;
    // The coroutine reaches the client and both flags through the lambda's captures, so `probe` is
    // a named variable that stays alive while the task runs.
    auto probe = [&]() -> QCoro::Task<void> {
        try {
            // The handler for HostChannelError stands first, so that typeError is left for the
            // other standard exceptions.
            co_await client.stopTake();
        } catch (const HostChannelError&) {
            hostError = true;
        } catch (const std::exception&) {
            typeError = true;
        }
    };
    testing_support::runTask(probe());
    EXPECT_TRUE(typeError);
    EXPECT_FALSE(hostError);
}

TEST_F(FilmTakeRecorderTest, SessionAndTakeCallsSendTheirArgumentsAndPassHostErrorsOn)
{
    FakeRecordHost host;
    // Only startTake is refused; the session calls get an empty success.
    host.answer = [](const engine::MethodCall& call, engine::MethodResult& result) {
        if (call.method == u"startTake"_s) {
            result.error(u"busy"_s, u"A take is already recording"_s);
        } else {
            result.success();
        }
    };
    const FilmTakeRecorder client = recorder(&host);
    EXPECT_TRUE(testing_support::runTask(client.startSession()));
    // Without a stage the key is left out of the map, not sent as an empty string.
    EXPECT_EQ(host.calls.last().arguments, QVariant(QVariantMap{{u"micEnabled"_s, true}}));
    // A session may record one widget of the window, named by the caller.
    EXPECT_TRUE(testing_support::runTask(client.startSession(u"rec-stage"_s)));
    EXPECT_EQ(host.calls.last().arguments,
              QVariant(QVariantMap{{u"micEnabled"_s, true}, {u"stage"_s, u"rec-stage"_s}}));
    // failureOf turns the exception into text, with the host's code before the colon and its
    // message after it.
    const QString failure = *testing_support::runTask(testing_support::failureOf(client.startTake(u"/t/x.mp4"_s)));
    EXPECT_EQ(failure, u"busy: A take is already recording"_s);
    EXPECT_EQ(host.calls.last().arguments, QVariant(QVariantMap{{u"path"_s, u"/t/x.mp4"_s}}));

    // stopSession never fails, not even without a handler.
    FakeRecordHost unhandled(false);
    EXPECT_TRUE(testing_support::runTask(recorder(&unhandled).stopSession()));
    // Unlike stopSession, startSession has to report that there is no host, so its failure text
    // must not be empty.
    EXPECT_FALSE(testing_support::runTask(testing_support::failureOf(recorder(nullptr).startSession()))->isEmpty());
}

TEST_F(FilmTakeRecorderTest, DiscardDeletesWhatTheHostLeftAndNeverFails)
{
    const QString takes = dir.filePath(u"film_takes"_s);
    ASSERT_TRUE(QDir().mkpath(takes));
    const QString kept = takes + u"/t_c_1.mp4"_s;
    // Covers who removes the file. In the first case nothing is on disk, and in the other two the
    // recorder must delete it itself, whether the host answered with an error or with success.
    const struct {
        const char* name;
        bool fileThere;
        bool hostFails;
    } cases[] = {
        {"the host removed it already", false, false},
        {"the host failed and the file is there", true, true},
        {"the host answered but left the file", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileThere) {
            // Made anew for each case, since the case before ends with the file gone. The inner
            // scope closes it before discard runs.
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        FakeRecordHost host;
        host.answer = [&c](const engine::MethodCall&, engine::MethodResult& result) {
            if (c.hostFails) {
                result.error(u"io"_s, u"disk"_s);
            } else {
                result.success();
            }
        };
        EXPECT_TRUE(testing_support::runTask(recorder(&host).discard(kept)));
        // The host is asked with the full path in each case, also when the file is already gone.
        EXPECT_EQ(host.calls.last().arguments, QVariant(QVariantMap{{u"path"_s, kept}}));
        EXPECT_FALSE(QFileInfo::exists(kept));
    }
}

TEST_F(FilmTakeRecorderTest, DiscardLeavesAloneWhatIsNotARegularFileOfTheTakesFolder)
{
    const QString takes = dir.filePath(u"film_takes"_s);
    ASSERT_TRUE(QDir().mkpath(takes));
    const QString outside = dir.filePath(u"notes.txt"_s);
    const QString nested = takes + u"/sub/t_c_1.mp4"_s;
    ASSERT_TRUE(QDir().mkpath(takes + u"/sub"_s));
    for (const QString& path : {outside, nested}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link whose own path looks like a take but whose target lies outside the folder.
    const QString link = takes + u"/t_c_2.mp4"_s;
    ASSERT_TRUE(QFile::link(outside, link));
    // The reverse case: a link beside the takes folder that leads into it, so a real take can be
    // named by a path that does not start with the folder's.
    const QString linkedFolder = dir.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QFile::link(takes, linkedFolder));
    QFile inLinkedFolder(takes + u"/t_c_3.mp4"_s);
    ASSERT_TRUE(inLinkedFolder.open(QIODevice::WriteOnly));
    inLinkedFolder.close();
    // `path` is what discard is given and `survivor` the file that must remain. They differ for
    // links, where the file at risk is the one the link leads to.
    const struct {
        const char* name;
        QString path;
        QString survivor;
    } cases[] = {
        {"a file outside the folder", outside, outside},
        {"a file in a folder below it", nested, nested},
        {"a link in the folder", link, outside},
        {"a take reached through a linked folder", linkedFolder + u"/t_c_3.mp4"_s, takes + u"/t_c_3.mp4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecordHost host;
        EXPECT_TRUE(testing_support::runTask(recorder(&host).discard(c.path)));
        EXPECT_TRUE(QFileInfo::exists(c.survivor));
    }
    // The loop checked only the link's target, so this checks that the link itself was not removed
    // either.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(FilmTakeRecorderTest, FileExistsIsTrueForFilesOnly)
{
    const QString file = dir.filePath(u"a.mp4"_s);
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    // A folder exists on disk but is no file, hence false. The "\0/x" literal keeps its leading
    // null character, because the _s suffix receives the length too, so a path with a null inside
    // is tried as well.
    const struct {
        QString path;
        bool exists;
    } cases[] = {
        {file, true},
        {dir.path(), false},
        {dir.filePath(u"gone.mp4"_s), false},
        {QString(), false},
        {u"\0/x"_s, false},
        {u"::::"_s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilmTakeRecorder::fileExists(c.path), c.exists) << c.path.toStdString();
    }
}

TEST_F(FilmTakeRecorderTest, HostCallsAreAnsweredNullAndCaptureEndedReachesTheSlotOnly)
{
    FakeRecordHost host;
    FilmTakeRecorder::installHostCallHandler(host.appSide());
    QStringList heard;
    auto send = [&host](const QString& method, const QVariant& arguments) {
        // Shared with the callback, so that an answer arriving after waitUntil has given up still
        // has somewhere to be written.
        auto outcome = std::make_shared<std::optional<engine::MethodOutcome>>();
        host.hostChannel().invokeMethod(method, arguments,
                                        [outcome](const engine::MethodOutcome& answer) { *outcome = answer; });
        EXPECT_TRUE(testing_support::waitUntil([outcome] { return outcome->has_value(); }));
        return outcome->value_or(engine::MethodOutcome{});
    };
    // No recorder screen shown: nothing happens, and the answer is still null.
    engine::MethodOutcome answer = send(u"recordEvent"_s, QVariantMap{{u"kind"_s, u"captureEnded"_s}});
    EXPECT_FALSE(answer.isError());
    EXPECT_TRUE(answer.value.isNull());

    // The listener is shared by the class and outlives this test, while the closure refers to the
    // local `heard`. It must be cleared before the test returns.
    FilmTakeRecorder::captureEndedListener() = [&heard](const QString& message) { heard.append(message); };
    send(u"recordEvent"_s, QVariantMap{{u"kind"_s, u"captureEnded"_s}, {u"message"_s, u"Window closed"_s}});
    // A message that is not text is replaced by the default one, which gives the second entry
    // expected in `heard`.
    send(u"recordEvent"_s, QVariantMap{{u"kind"_s, u"captureEnded"_s}, {u"message"_s, 4}});
    send(u"recordEvent"_s, QVariant());
    send(u"recordEvent"_s, QVariantMap{{u"kind"_s, u"other"_s}});
    // The kind is right but the method is not, so the listener stays silent. The answer is still
    // null and not "not implemented".
    answer = send(u"somethingElse"_s, QVariantMap{{u"kind"_s, u"captureEnded"_s}});
    FilmTakeRecorder::captureEndedListener() = nullptr;
    EXPECT_FALSE(answer.isError());
    EXPECT_FALSE(answer.isNotImplemented());
    EXPECT_TRUE(answer.value.isNull());
    EXPECT_EQ(heard, (QStringList{u"Window closed"_s, u"Recording stopped"_s}));
}

} // namespace
