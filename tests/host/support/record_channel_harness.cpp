/*
 * Joins a film take recorder to an application end over one messenger. call and callLater send
 * from the application end, the host end passes each call to the recorder, and the recordEvent
 * calls that come back are collected for the test. The fakes count into records that the harness
 * shares, so the counts stay readable after the fakes are gone.
 */
#include "record_channel_harness.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace host_testing {
namespace {

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

RecordChannelHarness::RecordChannelHarness(QWidget* window, Options options)
    : m_hostChannel(m_messenger.hostSide(), u"gridwright/film_record"_s),
      m_appChannel(m_messenger.appSide(), u"gridwright/film_record"_s)
{
    host::FilmTakeRecorder::Dependencies dependencies;
    dependencies.takesFolder = takesFolder();
    // The factory keeps its own reference to the record, so each input it makes counts into the
    // same one.
    dependencies.makeAudioInput = [record = m_microphone, available = options.microphoneAvailable] {
        return std::make_unique<FakeAudioInput>(&steadyNanoseconds, record, available);
    };
    dependencies.idleInhibitor = std::make_unique<CountingIdleInhibitor>(m_keepAwake);
    dependencies.monotonicNs = &steadyNanoseconds;
    dependencies.pacing = options.pacing;
    m_recorder = std::make_unique<host::FilmTakeRecorder>(window, std::move(dependencies));
    m_recorder->setChannel(&m_hostChannel);
    m_hostChannel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            m_recorder->handle(call, std::move(result));
        });
    m_appChannel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            if (call.method == u"recordEvent"_s) {
                m_events.push_back(call.argumentMap());
            }
            // Other methods are answered too, so that no caller is left waiting.
            result->success(QVariant());
        });
}

RecordChannelHarness::~RecordChannelHarness()
{
    // The handler uses m_recorder, so it goes first. The recorder is then destroyed by hand
    // because it was given a pointer to m_hostChannel, which is declared later and would otherwise
    // die before it.
    m_hostChannel.setMethodCallHandler({});
    m_recorder.reset();
}

std::optional<ReceivedAnswer> RecordChannelHarness::call(const QString& method, const QVariant& arguments,
                                                         int timeoutMs)
{
    return callAndWait(m_appChannel, method, arguments, timeoutMs);
}

std::shared_ptr<std::optional<ReceivedAnswer>> RecordChannelHarness::callLater(const QString& method,
                                                                                const QVariant& arguments)
{
    return host_testing::callLater(m_appChannel, method, arguments);
}

} // namespace host_testing
