#pragma once

#include "channel_call.h"
#include "fake_audio_input.h"

#include <engine/engine_messenger.h>
#include <engine/method_channel.h>
#include <host/film_take_recorder.h>
#include <host/idle_inhibitor.h>

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <vector>

namespace host_testing {

// Counts what the recorder asks of the keep-awake service.
class CountingIdleInhibitor final : public host::IdleInhibitor {
public:
    struct Record {
        int begins = 0;
        int ends = 0;
        QStringList reasons;
        bool held() const { return begins > ends; }
    };

    explicit CountingIdleInhibitor(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    void begin(const QString& reason) override
    {
        ++m_record->begins;
        m_record->reasons += reason;
    }
    void end() override { ++m_record->ends; }

private:
    std::shared_ptr<Record> m_record;
};

// A take recorder on the host end of an engine messenger, recording the given window into a
// temporary film_takes folder with the fake microphone, and the application's end of the channel,
// which collects the "recordEvent" calls it receives.
class RecordChannelHarness {
public:
    struct Options {
        bool microphoneAvailable = true;
        host::FramePacer::Timing pacing;
    };

    RecordChannelHarness(QWidget* window, Options options);
    explicit RecordChannelHarness(QWidget* window) : RecordChannelHarness(window, Options{}) {}
    ~RecordChannelHarness();

    std::optional<ReceivedAnswer> call(const QString& method, const QVariant& arguments = {}, int timeoutMs = 30000);
    std::shared_ptr<std::optional<ReceivedAnswer>> callLater(const QString& method, const QVariant& arguments = {});

    host::FilmTakeRecorder& recorder() { return *m_recorder; }
    QString takesFolder() const { return m_takes.filePath(QStringLiteral("film_takes")); }
    QString takePath(const QString& name) const { return takesFolder() + u'/' + name; }
    const std::vector<QVariantMap>& events() const { return m_events; }
    const CountingIdleInhibitor::Record& keepAwake() const { return *m_keepAwake; }
    const FakeAudioInput::Record& microphone() const { return *m_microphone; }

private:
    QTemporaryDir m_takes;
    std::shared_ptr<CountingIdleInhibitor::Record> m_keepAwake = std::make_shared<CountingIdleInhibitor::Record>();
    std::shared_ptr<FakeAudioInput::Record> m_microphone = std::make_shared<FakeAudioInput::Record>();
    engine::EngineMessenger m_messenger;
    std::unique_ptr<host::FilmTakeRecorder> m_recorder;
    engine::MethodChannel m_hostChannel;
    engine::MethodChannel m_appChannel;
    std::vector<QVariantMap> m_events;
};

} // namespace host_testing
