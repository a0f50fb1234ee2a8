/*
 * Decodes a single picture of a video at a requested moment and returns it as JPEG bytes. makeJpeg
 * opens the file, takes its first real video stream, seeks back to a point before the moment and
 * decodes forward until a frame's timestamp reaches it. toImage then scales that frame to square
 * RGB pixels. If the stream ends short of the moment, the last frame decoded is used instead.
 * Failures come back as a Result with an error text and no picture.
 */
#include "ffmpeg_still_maker.h"

#include <av/av_handles.h>
#include <platform/video/video_packager.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Packets read after the seek before giving up on reaching the moment: far more than any sane
// group of pictures holds, far fewer than a hostile file could make a decoder chew through.
constexpr int kMaxPacketsAfterSeek = 3000;
constexpr int kJpegQuality = 85;

VideoStillMaker::Result stillFailure(const QString& reason)
{
    VideoStillMaker::Result result;
    result.error = reason;
    return result;
}

// The frame as a picture of its display shape (square pixels), at most maxWidth wide.
QImage toImage(const AVFrame* frame, int maxWidth)
{
    double aspect = 1.0;
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0) {
        aspect = av_q2d(frame->sample_aspect_ratio);
    }
    // Only the width is stretched: a 720x576 frame with a sample aspect of 16:15 becomes 768 wide
    // and stays 576 high. The floor of 2 keeps a tiny frame from rounding to a size the scaler
    // refuses.
    int width = std::max(2, static_cast<int>(std::lround(frame->width * aspect)));
    int height = frame->height;
    // The height is worked out before width is overwritten, as it needs the old value: 1920x1080
    // with maxWidth 640 gives 1080 * 640 / 1920 = 360. A maxWidth of 0 or less means no limit, and
    // narrower pictures are not enlarged.
    if (maxWidth > 0 && width > maxWidth) {
        height = std::max(2, static_cast<int>(std::lround(static_cast<double>(height) * maxWidth / width)));
        width = maxWidth;
    }
    // AV_PIX_FMT_RGB32 and QImage's Format_RGB32 share the same 32-bit layout in native byte
    // order, so the scaler can write straight into the image's memory.
    const av::ScalePtr scaler(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                       height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    // sws_scale returns the rows it wrote; fewer than asked would leave part of the image
    // uninitialised.
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != height) {
        return {};
    }
    return image;
}

} // namespace

VideoStillMaker::Result FfmpegStillMaker::makeJpeg(const QString& path, VideoStillMaker::Source source,
                                                   double timeSeconds, int maxWidth)
{
    const char* formats =
        source == VideoStillMaker::Source::Asset ? "hls,mpegts" : VideoPackager::formatAllowList();
    int status = 0;
    const av::InputFormatPtr input = av::openLocalInput(path, formats, &status);
    if (!input) {
        return stillFailure(u"The video cannot be opened."_s);
    }
    status = avformat_find_stream_info(input.get(), nullptr);
    if (status < 0) {
        return stillFailure(u"The video's streams cannot be read."_s);
    }
    int videoIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        // Cover art is stored as a video stream too; without the disposition check a still could
        // show the cover instead of the film.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            videoIndex = static_cast<int>(i);
            break;
        }
    }
    if (videoIndex < 0) {
        return stillFailure(u"The video has no picture."_s);
    }
    AVStream* stream = input->streams[videoIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return stillFailure(u"The video's codec cannot be decoded."_s);
    }
    const av::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        return stillFailure(u"The decoder cannot be prepared."_s);
    }
    decoder->thread_count = 2;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return stillFailure(u"The decoder cannot be opened."_s);
    }

    // Times in the stream's base, counted from the file's start.
    const qint64 startTime = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    // A file's clock need not start at 0: with a start time of 1,400,000 us, a request for 2.5 s
    // becomes 3,900,000 us, which is 351,000 in a 1/90000 time base. The seek takes the
    // microsecond value, as it names no stream; the frame comparison takes the rescaled one.
    const qint64 targetMicros = startTime + static_cast<qint64>(std::max(0.0, timeSeconds) * AV_TIME_BASE);
    const qint64 target = av_rescale_q(targetMicros, av::kMicrosecondTimeBase, stream->time_base);
    // The backward flag asks for a key frame at or before the moment, since decoding cannot start
    // in between. The frames from there to the target are decoded and dropped.
    if (timeSeconds > 0) {
        // A failed seek leaves the demuxer at the start; decoding then simply walks there.
        av_seek_frame(input.get(), -1, targetMicros, AVSEEK_FLAG_BACKWARD);
    }

    const av::PacketPtr packet(av_packet_alloc());
    const av::FramePtr frame(av_frame_alloc());
    const av::FramePtr best(av_frame_alloc());
    if (!packet || !frame || !best) {
        return stillFailure(u"Out of memory."_s);
    }
    bool haveFrame = false;
    bool reached = false;
    bool draining = false;
    // Counts packets of the chosen video stream only; those of other streams are skipped before
    // the count.
    int packets = 0;
    while (!reached && packets < kMaxPacketsAfterSeek) {
        if (!draining) {
            status = av_read_frame(input.get(), packet.get());
            // A read error ends the input just as the end of the file does. The null packet makes
            // the decoder hand out the frames it still holds back for reordering.
            if (status < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index != videoIndex) {
                    av_packet_unref(packet.get());
                    continue;
                }
                ++packets;
                status = avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (status < 0 && status != AVERROR(EAGAIN)) {
                    continue; // a damaged packet; the next key frame may still decode
                }
            }
        }
        for (;;) {
            status = avcodec_receive_frame(decoder.get(), frame.get());
            if (status < 0) {
                break;
            }
            // Read before the move below, which resets frame to its defaults.
            const qint64 pts = frame->best_effort_timestamp;
            // av_frame_move_ref does not release what its destination holds, so the previous best
            // frame must be let go first or its buffers leak.
            av_frame_unref(best.get());
            av_frame_move_ref(best.get(), frame.get());
            haveFrame = true;
            // A frame without a timestamp cannot end the search, but it stays in best as a
            // fallback.
            if (pts != AV_NOPTS_VALUE && pts >= target) {
                reached = true;
                break;
            }
        }
        if (draining && status == AVERROR_EOF) {
            break;
        }
        if (draining && status < 0 && status != AVERROR(EAGAIN)) {
            break;
        }
    }
    if (!haveFrame) {
        return stillFailure(u"No picture could be decoded."_s);
    }
    const QImage image = toImage(best.get(), maxWidth);
    if (image.isNull()) {
        return stillFailure(u"The picture cannot be converted."_s);
    }
    VideoStillMaker::Result result;
    // The buffer writes into result.jpeg directly, so result is declared first and outlives it.
    QBuffer buffer(&result.jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", kJpegQuality)) {
        return stillFailure(u"The picture cannot be encoded."_s);
    }
    return result;
}

} // namespace platform
