#pragma once

#include <av/av_handles.h>

#include <QAudioFormat>

#include <vector>

namespace host {

// Converts interleaved PCM in a device's format (any rate, channel count and Qt sample format) to
// mono float samples at the take's rate, mixing the channels down.
class AudioResampler {
public:
    explicit AudioResampler(int outputRate);

    // Prepares for input in this format; false when the format is unusable.
    bool configure(const QAudioFormat& format);

    // Converts whole frames of input; the output may lag the input by the filter's delay.
    std::vector<float> convert(const char* data, qsizetype bytes);

    const QAudioFormat& format() const { return m_format; }

private:
    int m_outputRate;
    QAudioFormat m_format;
    av::ResamplePtr m_resampler;
};

} // namespace host
