/*
 * Turns a device's PCM into mono float samples with libswresample. configure builds a resampler
 * for one input format and stores the two together; convert depends on both and gives nothing
 * until a configure has succeeded. The resampler keeps filter state between convert calls, so
 * consecutive buffers of one recording must go in order.
 */
#include "audio_resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace host {
namespace {

AVSampleFormat sampleFormatOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

} // namespace

AudioResampler::AudioResampler(int outputRate) : m_outputRate(outputRate) {}

bool AudioResampler::configure(const QAudioFormat& format)
{
    // The old state goes first, so a refused format leaves convert answering empty instead of
    // still using the previous format.
    m_resampler.reset();
    m_format = QAudioFormat();
    const AVSampleFormat sampleFormat = sampleFormatOf(format.sampleFormat());
    if (!format.isValid() || sampleFormat == AV_SAMPLE_FMT_NONE || format.channelCount() < 1
        || format.sampleRate() < 1) {
        return false;
    }
    AVChannelLayout input{};
    av_channel_layout_default(&input, format.channelCount());
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    const int made = swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, m_outputRate, &input, sampleFormat,
                                         format.sampleRate(), 0, nullptr);
    av_channel_layout_uninit(&input);
    // Owned before the check, so a context that swr_init rejects is freed too.
    av::ResamplePtr owned(context);
    if (made < 0 || swr_init(context) < 0) {
        return false;
    }
    m_resampler = std::move(owned);
    m_format = format;
    return true;
}

std::vector<float> AudioResampler::convert(const char* data, qsizetype bytes)
{
    std::vector<float> output;
    const int frameBytes = m_format.bytesPerFrame();
    if (!m_resampler || frameBytes <= 0) {
        return output;
    }
    // Int16 stereo has 4 bytes a frame: 4099 bytes give 1024 frames, and the last 3 bytes are
    // ignored.
    const int inputFrames = static_cast<int>(bytes / frameBytes);
    // An upper bound that includes samples buffered by earlier calls; the vector is cut to the
    // true count below, or to empty on an error.
    const int capacity = swr_get_out_samples(m_resampler.get(), inputFrames);
    if (capacity <= 0) {
        return output;
    }
    output.resize(static_cast<size_t>(capacity));
    auto* out = reinterpret_cast<uint8_t*>(output.data());
    const auto* in = reinterpret_cast<const uint8_t*>(data);
    const int converted = swr_convert(m_resampler.get(), &out, capacity, &in, inputFrames);
    output.resize(static_cast<size_t>(std::max(converted, 0)));
    return output;
}

} // namespace host
