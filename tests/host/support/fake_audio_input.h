#pragma once

#include <host/audio_input.h>

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace host_testing {

// Stands in for the microphone: a 440 Hz tone in 20 ms chunks from a timer on the thread that
// starts it, stamped with the given clock. With available false it behaves like a machine without
// an audio input device.
class FakeAudioInput final : public host::AudioInput {
public:
    static constexpr int kChunkMs = 20;

    struct Record {
        std::atomic<int> started{0};
        std::atomic<int> stopped{0};
        std::atomic<int64_t> samplesDelivered{0};
    };

    FakeAudioInput(std::function<int64_t()> monotonicNs, std::shared_ptr<Record> record, bool available = true);
    ~FakeAudioInput() override;

    bool start(Sink sink) override;
    void stop() override;

private:
    void deliver();

    std::function<int64_t()> m_monotonicNs;
    std::shared_ptr<Record> m_record;
    bool m_available;
    Sink m_sink;
    std::unique_ptr<QTimer> m_timer;
    int64_t m_startNs = 0;
    int64_t m_samples = 0;
};

} // namespace host_testing
