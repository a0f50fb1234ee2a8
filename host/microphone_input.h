#pragma once

#include <host/audio_input.h>
#include <host/media/audio_resampler.h>

#include <QPointer>

#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;

namespace host {

// The system's default audio input through Qt Multimedia, converted to the take's format. Chunks
// are stamped with the monotonic clock when they arrive, less their own length.
class MicrophoneInput final : public AudioInput {
public:
    static constexpr int kSampleRate = 44'100;
    static constexpr int kBufferMs = 250;

    explicit MicrophoneInput(std::function<int64_t()> monotonicNs);
    ~MicrophoneInput() override;

    bool start(Sink sink) override;
    void stop() override;

private:
    void readAvailable();

    std::function<int64_t()> m_monotonicNs;
    Sink m_sink;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_device;
    AudioResampler m_resampler{kSampleRate};
};

} // namespace host
