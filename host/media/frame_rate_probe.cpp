/*
 * Answers the frame rate of a file's first video stream, trying the cheapest source first: the
 * average rate known after opening, then the one found by stream analysis, and last r_frame_rate.
 * When none is usable the answer is 0.0, not a failure.
 */
#include "frame_rate_probe.h"

#include <av/av_handles.h>
#include <host/media/media_input.h>

namespace host {
namespace {

const AVStream* firstVideo(const AVFormatContext* format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return stream;
        }
    }
    return nullptr;
}

bool isRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0;
}

} // namespace

MediaResult<double> FrameRateProbe::framesPerSecond(const QString& path, const std::atomic<bool>* cancelled)
{
    auto opened = MediaInput::open(path, cancelled);
    if (!opened) {
        return MediaResult<double>::failure(opened.error());
    }
    const std::unique_ptr<MediaInput> input = std::move(opened).value();
    const AVStream* video = firstVideo(input->context());
    // Most containers state the rate in their header; the others need a look at the first frames.
    if (video == nullptr || !isRate(video->avg_frame_rate)) {
        if (auto info = input->findStreamInfo(); !info) {
            return MediaResult<double>::failure(info.error());
        }
        // Looked up again because the analysis may have found streams that the header didn't list.
        video = firstVideo(input->context());
    }
    if (video == nullptr) {
        return 0.0;
    }
    if (isRate(video->avg_frame_rate)) {
        return av_q2d(video->avg_frame_rate);
    }
    return isRate(video->r_frame_rate) ? av_q2d(video->r_frame_rate) : 0.0;
}

} // namespace host
