/*
 * Feeds a sink with mono float chunks from the default microphone. start() settles on a format and
 * opens the device; after that each arrival of data runs readAvailable(), which converts it, works
 * out when its first sample was captured and passes it on. stop() ends the flow and may be called
 * when nothing was started.
 */
#include "microphone_input.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cstdio>

namespace host {

MicrophoneInput::MicrophoneInput(std::function<int64_t()> monotonicNs) : m_monotonicNs(std::move(monotonicNs)) {}

MicrophoneInput::~MicrophoneInput()
{
    stop();
}

bool MicrophoneInput::start(Sink sink)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        std::fprintf(stderr, "host: no audio input device; takes are recorded with a silent sound track\n");
        return false;
    }
    QAudioFormat format = device.preferredFormat();
    QAudioFormat wanted;
    wanted.setSampleRate(kSampleRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    // A device that can't deliver this format keeps its preferred one, and the resampler makes up
    // the difference.
    if (device.isFormatSupported(wanted)) {
        format = wanted;
    }
    if (!m_resampler.configure(format)) {
        std::fprintf(stderr, "host: the audio input's format can't be used; takes are recorded without sound\n");
        return false;
    }
    m_sink = std::move(sink);
    m_source = std::make_unique<QAudioSource>(device, format);
    m_source->setBufferSize(format.bytesForDuration(kBufferMs * 1000));
    m_device = m_source->start();
    if (m_device == nullptr) {
        std::fprintf(stderr, "host: the audio input didn't start; takes are recorded with a silent sound track\n");
        m_source.reset();
        return false;
    }
    // m_source is the connection's context, so resetting it also ends the callbacks.
    QObject::connect(m_device, &QIODevice::readyRead, m_source.get(), [this] { readAvailable(); });
    return true;
}

void MicrophoneInput::stop()
{
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    m_sink = nullptr;
}

void MicrophoneInput::readAvailable()
{
    if (!m_device || !m_sink) {
        return;
    }
    const QByteArray data = m_device->readAll();
    const std::vector<float> samples = m_resampler.convert(data.constData(), data.size());
    if (samples.empty()) {
        return;
    }
    // The clock is read after the chunk arrives, so its length is taken off: 441 samples last
    // 10,000,000 ns, and the first is stamped 10 ms back.
    const int64_t lengthNs = static_cast<int64_t>(samples.size()) * 1'000'000'000 / kSampleRate;
    m_sink(samples.data(), static_cast<int>(samples.size()), m_monotonicNs() - lengthNs);
}

} // namespace host
