/*
 * Cuts a time span out of a film and encodes it again as an HLS playlist of MPEG-TS segments, with
 * H.264 pictures and, where the film has usable sound, AAC audio. One job object carries the work
 * and must be driven in order: open the input, open the output, run. Packets read from the input
 * are decoded, frames outside the span are dropped, and the rest are scaled or resampled, stamped
 * from the span's start, encoded and muxed. Each step hands back an error text, or nothing on
 * success, and the first text that reaches the entry point ends the job.
 */
#include "ffmpeg_span_encoder.h"

#include <av/av_handles.h>
#include <platform/video/video_span_encoder.h>

#include <QDir>
#include <QFile>

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

VideoPackager::Result encodeFailure(const QString& reason)
{
    VideoPackager::Result result;
    result.error = reason;
    return result;
}

// One decoder or encoder with the output stream it writes (for encoders).
struct Coder {
    // An empty context marks a missing coder: the output setup and the flushing in run skip it,
    // which is how a film without sound passes through.
    av::CodecContextPtr context;
    // Not owned; it belongs to the input or output format context. For a decoder it is the input
    // stream, whose time base secondsOf needs.
    AVStream* stream = nullptr;
    int index = -1;
};

// The work of one span: its input, decoders, encoders and converters, and where it stands.
class SpanJob {
public:
    SpanJob(double startSec, double endSec)
        : m_startSec(startSec)
        , m_endSec(endSec)
    {
    }

    std::optional<QString> openInput(const QString& playlist);
    std::optional<QString> openOutput(const QString& outputDirectory);
    std::optional<QString> run();

    int width() const { return m_videoOut.context->width; }
    int height() const { return m_videoOut.context->height; }
    // Counts encoded pictures, so it is meaningful only after run: 50 pictures at 25 per second
    // give 2.0 s.
    double durationSeconds() const { return static_cast<double>(m_videoFrames) / av_q2d(m_frameRate); }

private:
    std::optional<QString> openDecoder(int index, Coder& coder);
    std::optional<QString> openVideoEncoder();
    std::optional<QString> openAudioEncoder();
    // Seconds from the film's start of a decoded frame.
    double secondsOf(const AVFrame* frame, const AVStream* stream) const;
    std::optional<QString> decode(Coder& decoder, const AVPacket* packet);
    std::optional<QString> takeVideoFrame(AVFrame* frame);
    std::optional<QString> takeAudioFrame(AVFrame* frame);
    std::optional<QString> encodeAudioFromFifo(bool flush);
    std::optional<QString> send(Coder& encoder, const AVFrame* frame);

    double m_startSec;
    double m_endSec;
    av::InputFormatPtr m_input;
    av::OutputFormatPtr m_output;
    Coder m_videoIn;
    Coder m_audioIn;
    Coder m_videoOut;
    Coder m_audioOut;
    av::ScalePtr m_scaler;
    av::ResamplePtr m_resampler;
    av::AudioFifoPtr m_fifo;
    // The frames and packets are allocated once and reused for the whole job. A failed allocation
    // leaves a null pointer here, which openInput checks before anything else.
    av::FramePtr m_decoded{av_frame_alloc()};
    av::FramePtr m_scaled{av_frame_alloc()};
    av::FramePtr m_resampled{av_frame_alloc()};
    av::FramePtr m_audioFrame{av_frame_alloc()};
    av::PacketPtr m_packet{av_packet_alloc()};
    av::PacketPtr m_encoded{av_packet_alloc()};
    // Used when the input gives no plausible rate. The encoder's time base, the key frame
    // interval, picture numbering and the reported duration all depend on it, so it must be
    // settled before the video encoder opens.
    AVRational m_frameRate{30, 1};
    qint64 m_originMicros = 0;
    qint64 m_videoFrames = 0;
    // Starts at -1 so that the lowest number the first picture can get is 0.
    qint64 m_lastVideoPts = -1;
    qint64 m_audioSamples = 0;
    bool m_videoDone = false;
    // Starts true so that run does not wait for sound in a film that has none; openInput clears it
    // once an audio decoder is open.
    bool m_audioDone = true;
};

// Opens a decoder for one input stream and fills the coder. The stream and index are set only on
// success, but the context may already be set when a later step fails, so a caller that carries on
// after a failure has to reset the coder.
std::optional<QString> SpanJob::openDecoder(int index, Coder& coder)
{
    AVStream* stream = m_input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return u"The film's codec cannot be decoded."_s;
    }
    coder.context.reset(avcodec_alloc_context3(codec));
    if (!coder.context || avcodec_parameters_to_context(coder.context.get(), stream->codecpar) < 0) {
        return u"The decoder cannot be prepared."_s;
    }
    // Tells the decoder the unit of the packet timestamps, which the codec parameters do not
    // carry.
    coder.context->pkt_timebase = stream->time_base;
    // Zero lets FFmpeg choose the number of threads.
    coder.context->thread_count = 0;
    if (avcodec_open2(coder.context.get(), codec, nullptr) < 0) {
        return u"The decoder cannot be opened."_s;
    }
    coder.stream = stream;
    coder.index = index;
    return std::nullopt;
}

std::optional<QString> SpanJob::openInput(const QString& playlist)
{
    if (!m_decoded || !m_scaled || !m_resampled || !m_audioFrame || !m_packet || !m_encoded) {
        return u"Out of memory."_s;
    }
    int status = 0;
    m_input = av::openLocalInput(playlist, "hls,mpegts", &status);
    if (!m_input) {
        return u"The film's media cannot be opened."_s;
    }
    if (avformat_find_stream_info(m_input.get(), nullptr) < 0) {
        return u"The film's streams cannot be read."_s;
    }
    int videoIndex = -1;
    int audioIndex = -1;
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        const AVStream* stream = m_input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // The first real video stream wins. An attached picture, such as cover art, is also listed
        // as a video stream but holds a single still image.
        if (type == AVMEDIA_TYPE_VIDEO && videoIndex < 0 && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            videoIndex = static_cast<int>(i);
        } else if (type == AVMEDIA_TYPE_AUDIO && audioIndex < 0 && stream->codecpar->ch_layout.nb_channels > 0) {
            audioIndex = static_cast<int>(i);
        }
    }
    if (videoIndex < 0) {
        return u"The film has no picture."_s;
    }
    if (const auto failure = openDecoder(videoIndex, m_videoIn)) {
        return failure;
    }
    // An empty optional means success, so the negation reads "the decoder opened". Sound is
    // optional: if its decoder fails, the coder is reset and the job goes on with pictures only,
    // whereas a video decoder failure ends it.
    if (audioIndex >= 0 && !openDecoder(audioIndex, m_audioIn)) {
        m_audioDone = false;
    } else {
        m_audioIn = Coder{};
    }
    const AVRational guessed = av_guess_frame_rate(m_input.get(), m_videoIn.stream, nullptr);
    // An unknown rate comes back with a zero numerator, and a guess above 240 pictures per second
    // is ignored; both leave the default of 30.
    if (guessed.num > 0 && guessed.den > 0 && av_q2d(guessed) <= 240.0) {
        m_frameRate = guessed;
    }
    // Times count from the film's first picture, as a player's position does.
    if (m_videoIn.stream->start_time != AV_NOPTS_VALUE) {
        m_originMicros = av_rescale_q(m_videoIn.stream->start_time, m_videoIn.stream->time_base, av::kMicrosecondTimeBase);
    } else {
        m_originMicros = m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0;
    }
    // Stream index -1 makes the seek target count in microseconds of the container's own clock, so
    // the origin is added: with an origin of 1.4 s and a span from 10 s the target is 11400000.
    // The backward flag lands at or before that point, so decoding can start from an earlier key
    // frame; takeVideoFrame and takeAudioFrame drop what precedes the span.
    if (m_startSec > 0) {
        // A failed seek leaves the demuxer at the start; decoding then walks to the span.
        av_seek_frame(m_input.get(), -1, m_originMicros + static_cast<qint64>(m_startSec * AV_TIME_BASE),
                      AVSEEK_FLAG_BACKWARD);
    }
    return std::nullopt;
}

// Needs the video decoder for the source size and the allocated output context for its format
// flags. Besides the encoder it prepares the scaler and the one reusable picture that
// takeVideoFrame fills.
std::optional<QString> SpanJob::openVideoEncoder()
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return u"No H.264 encoder is available."_s;
    }
    AVCodecContext* in = m_videoIn.context.get();
    int width = in->width;
    int height = in->height;
    if (width <= 0 || height <= 0) {
        return u"The film's picture size is unknown."_s;
    }
    if (height > VideoSpanEncoder::kMaxLines) {
        // The width shrinks by the same factor as the height, which keeps the proportions; smaller
        // pictures are not enlarged.
        width = static_cast<int>(std::lround(static_cast<double>(width) * VideoSpanEncoder::kMaxLines / height));
        height = VideoSpanEncoder::kMaxLines;
    }
    // yuv420p needs even sides.
    width = std::max(2, width & ~1);
    height = std::max(2, height & ~1);

    m_videoOut.context.reset(avcodec_alloc_context3(codec));
    AVCodecContext* out = m_videoOut.context.get();
    if (out == nullptr) {
        return u"Out of memory."_s;
    }
    // The interval is counted in pictures and is at least 1. At 25 pictures per second, a spacing
    // of 2 s would give 50.
    const int keyInterval = std::max(1, static_cast<int>(std::lround(av_q2d(m_frameRate) * VideoSpanEncoder::kKeyFrameSeconds)));
    out->width = width;
    out->height = height;
    out->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so a timestamp for this encoder is simply a picture number.
    out->time_base = av_inv_q(m_frameRate);
    out->framerate = m_frameRate;
    out->sample_aspect_ratio = in->sample_aspect_ratio;
    out->gop_size = keyInterval;
    out->keyint_min = keyInterval;
    out->thread_count = 0;
    // Formats with this flag want the codec headers once, outside the packets, and the encoder
    // must know that before it is opened.
    if ((m_output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        out->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av::Dictionary options;
    options.set("preset", VideoSpanEncoder::kPreset);
    options.set("crf", QString::number(VideoSpanEncoder::kCrf));
    // Key frames exactly every interval, so that segments and seeks line up with it.
    options.set("x264-params", u"scenecut=0:keyint=%1:min-keyint=%1"_s.arg(keyInterval));
    if (avcodec_open2(out, codec, options.address()) < 0) {
        return u"The H.264 encoder cannot be opened."_s;
    }
    m_scaler.reset(sws_getContext(in->width, in->height, in->pix_fmt, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr));
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    m_scaled->format = AV_PIX_FMT_YUV420P;
    m_scaled->width = width;
    m_scaled->height = height;
    if (!m_scaler || av_frame_get_buffer(m_scaled.get(), 0) < 0) {
        return u"The picture converter cannot be prepared."_s;
    }
    return std::nullopt;
}

// Prepares the AAC encoder, the resampler that turns decoded sound into its format, and the FIFO
// between the two. The FIFO is needed because decoded frames come in whatever length the source
// codec uses, while the encoder takes a fixed number of samples per frame.
std::optional<QString> SpanJob::openAudioEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        return u"No AAC encoder is available."_s;
    }
    AVCodecContext* in = m_audioIn.context.get();
    m_audioOut.context.reset(avcodec_alloc_context3(codec));
    AVCodecContext* out = m_audioOut.context.get();
    if (out == nullptr) {
        return u"Out of memory."_s;
    }
    // Planar float: one plane of floats per channel. takeAudioFrame computes its sample offsets
    // from this layout, so the two must change together.
    out->sample_fmt = AV_SAMPLE_FMT_FLTP;
    out->sample_rate = in->sample_rate > 0 ? in->sample_rate : 48000;
    // Mono stays mono and anything wider is mixed down to two channels, so 6 become 2.
    av_channel_layout_default(&out->ch_layout, std::min(in->ch_layout.nb_channels, 2));
    out->bit_rate = VideoSpanEncoder::kAudioBitRate;
    out->time_base = AVRational{1, out->sample_rate};
    if ((m_output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        out->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(out, codec, nullptr) < 0) {
        return u"The AAC encoder cannot be opened."_s;
    }
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &out->ch_layout, out->sample_fmt, out->sample_rate, &in->ch_layout,
                            in->sample_fmt, in->sample_rate, 0, nullptr) < 0) {
        return u"The sound converter cannot be prepared."_s;
    }
    m_resampler.reset(resampler);
    // The size is only a starting capacity; the FIFO grows when more is written. Encoders that
    // accept any frame length report 0, and 1024 stands in for it, as in encodeAudioFromFifo.
    m_fifo.reset(av_audio_fifo_alloc(out->sample_fmt, out->ch_layout.nb_channels, out->frame_size > 0 ? out->frame_size : 1024));
    if (swr_init(m_resampler.get()) < 0 || !m_fifo) {
        return u"The sound converter cannot be prepared."_s;
    }
    return std::nullopt;
}

// Allocates the muxer first because both encoders read its flags, then opens the encoders, then
// creates the streams from them, and writes the header last. openInput must have succeeded before.
std::optional<QString> SpanJob::openOutput(const QString& outputDirectory)
{
    const QString playlistPath = QDir(outputDirectory).filePath(QString::fromLatin1(VideoPackager::kPlaylistName));
    AVFormatContext* rawOutput = nullptr;
    const int status = avformat_alloc_output_context2(&rawOutput, nullptr, "hls", QFile::encodeName(playlistPath).constData());
    if (status < 0 || rawOutput == nullptr) {
        return u"The stream cannot be prepared: %1."_s.arg(av::errorText(status));
    }
    m_output.reset(rawOutput);
    if (const auto failure = openVideoEncoder()) {
        return failure;
    }
    if (m_audioIn.context) {
        if (const auto failure = openAudioEncoder()) {
            return failure;
        }
    }
    // Video comes first and so gets stream 0. The parameters are copied only after the encoders
    // are open, since opening is what fills in details such as the codec headers.
    for (Coder* coder : {&m_videoOut, &m_audioOut}) {
        if (!coder->context) {
            continue;
        }
        coder->stream = avformat_new_stream(m_output.get(), nullptr);
        if (coder->stream == nullptr || avcodec_parameters_from_context(coder->stream->codecpar, coder->context.get()) < 0) {
            return u"The stream cannot be prepared."_s;
        }
        coder->stream->time_base = coder->context->time_base;
        coder->index = coder->stream->index;
    }
    av::Dictionary muxOptions;
    muxOptions.set("hls_time", QString::number(VideoPackager::kSegmentSeconds));
    // Zero keeps every segment in the playlist instead of a sliding window of the latest ones.
    muxOptions.set("hls_list_size", "0");
    muxOptions.set("hls_playlist_type", "vod");
    muxOptions.set("hls_segment_type", "mpegts");
    // The muxer numbers the files, giving names such as segment_00000.ts, which fit the pattern
    // HlsPlaylist::parse accepts.
    muxOptions.set("hls_segment_filename", QDir(outputDirectory).filePath(u"segment_%05d.ts"_s));
    // The muxer may replace the time bases of the streams here, which is why send rescales every
    // packet to the stream's time base instead of assuming the encoder's.
    const int written = avformat_write_header(m_output.get(), muxOptions.address());
    if (written < 0) {
        return u"The stream cannot be written: %1."_s.arg(av::errorText(written));
    }
    return std::nullopt;
}

double SpanJob::secondsOf(const AVFrame* frame, const AVStream* stream) const
{
    const qint64 pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) {
        // NaN marks a frame without a timestamp; both callers test for it and drop the frame,
        // since it cannot be placed in the span.
        return std::nan("");
    }
    // For example, timestamp 216000 in units of 1/90000 s is 2.4 s; with an origin of 1.4 s the
    // frame stands at 1.0 s. Sound is measured from the same origin as the pictures, so it can
    // come out negative when it starts earlier.
    return av_q2d(stream->time_base) * static_cast<double>(pts) - static_cast<double>(m_originMicros) / AV_TIME_BASE;
}

// Hands one frame to an encoder and writes every packet that is ready. A null frame starts the
// flush, after which the encoder gives up what it still holds. Draining until it asks for more
// input also means the next frame is not refused for a full queue.
std::optional<QString> SpanJob::send(Coder& encoder, const AVFrame* frame)
{
    int status = avcodec_send_frame(encoder.context.get(), frame);
    if (status < 0 && status != AVERROR_EOF) {
        return u"The clip cannot be encoded: %1."_s.arg(av::errorText(status));
    }
    for (;;) {
        status = avcodec_receive_packet(encoder.context.get(), m_encoded.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return std::nullopt;
        }
        if (status < 0) {
            return u"The clip cannot be encoded: %1."_s.arg(av::errorText(status));
        }
        if (m_encoded->duration <= 0 && &encoder == &m_videoOut) {
            // One frame (the encoder's time base is the frame rate): the muxer times the last
            // segment by it.
            m_encoded->duration = 1;
        }
        // A picture with number 25 at 25 per second becomes 90000 in a stream that counts in
        // 1/90000 s. The duration is rescaled along with the timestamps, so it has to be set
        // before this call.
        av_packet_rescale_ts(m_encoded.get(), encoder.context->time_base, encoder.stream->time_base);
        m_encoded->stream_index = encoder.index;
        // Orders the packets of both streams by time before writing. It takes over the packet's
        // data and leaves the packet blank, ready for the next round.
        status = av_interleaved_write_frame(m_output.get(), m_encoded.get());
        if (status < 0) {
            return u"The stream cannot be written: %1."_s.arg(av::errorText(status));
        }
    }
}

// Filters a decoded picture by time, scales it into the shared frame and encodes it under its
// number within the span.
std::optional<QString> SpanJob::takeVideoFrame(AVFrame* frame)
{
    const double seconds = secondsOf(frame, m_videoIn.stream);
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    // A frame belongs to the span when the moment it is shown rounds into it.
    const double halfFrame = 0.5 / av_q2d(m_frameRate);
    if (seconds < m_startSec - halfFrame) {
        return std::nullopt;
    }
    if (seconds >= m_endSec - halfFrame) {
        m_videoDone = true;
        return std::nullopt;
    }
    // The encoder may still hold a reference to the previous picture's buffer; scaling straight
    // into it would change a picture that is waiting to be encoded.
    if (av_frame_make_writable(m_scaled.get()) < 0) {
        return u"Out of memory."_s;
    }
    if (m_videoIn.context->width != frame->width || m_videoIn.context->height != frame->height
        || m_videoIn.context->pix_fmt != frame->format) {
        m_scaler.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      m_scaled->width, m_scaled->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr));
        if (!m_scaler) {
            return u"The picture converter cannot be prepared."_s;
        }
    }
    sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, m_scaled->data, m_scaled->linesize);
    // Numbers follow the time shown, but each must exceed the last: two pictures that round to the
    // same number get consecutive ones. The same bound lifts a first picture just before the
    // start, which could round to -1, to 0.
    const qint64 pts = std::max(m_lastVideoPts + 1, static_cast<qint64>(std::llround((seconds - m_startSec) * av_q2d(m_frameRate))));
    m_scaled->pts = pts;
    m_lastVideoPts = pts;
    ++m_videoFrames;
    return send(m_videoOut, m_scaled.get());
}

// Cuts the buffered sound into encoder frames. With a frame size of 1024 and 2500 samples waiting,
// two frames go out and 452 samples stay for the next call. Only a flush sends the short
// remainder, so it must come once, after all sound has been buffered.
std::optional<QString> SpanJob::encodeAudioFromFifo(bool flush)
{
    AVCodecContext* out = m_audioOut.context.get();
    const int frameSize = out->frame_size > 0 ? out->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (flush && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
        // Each round gets fresh buffers, because the encoder may keep a reference to the frame it
        // was sent.
        av_frame_unref(m_audioFrame.get());
        m_audioFrame->nb_samples = count;
        m_audioFrame->format = out->sample_fmt;
        m_audioFrame->sample_rate = out->sample_rate;
        if (av_channel_layout_copy(&m_audioFrame->ch_layout, &out->ch_layout) < 0
            || av_frame_get_buffer(m_audioFrame.get(), 0) < 0) {
            return u"Out of memory."_s;
        }
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_audioFrame->data), count) < count) {
            return u"The sound cannot be buffered."_s;
        }
        // The encoder's time base is one sample, so the running sample count is the timestamp: 0,
        // 1024, 2048 and so on.
        m_audioFrame->pts = m_audioSamples;
        m_audioSamples += count;
        if (const auto failure = send(m_audioOut, m_audioFrame.get())) {
            return failure;
        }
    }
    return std::nullopt;
}

// Filters decoded sound by time, converts it to the encoder's format, trims it to the span and
// buffers it. Unlike pictures, which are taken or dropped whole, a sound frame that crosses an
// edge of the span is cut at the sample.
std::optional<QString> SpanJob::takeAudioFrame(AVFrame* frame)
{
    const double seconds = secondsOf(frame, m_audioIn.stream);
    if (!std::isfinite(seconds) || frame->nb_samples <= 0 || frame->sample_rate <= 0) {
        return std::nullopt;
    }
    if (seconds >= m_endSec) {
        m_audioDone = true;
        return std::nullopt;
    }
    const double frameEnd = seconds + static_cast<double>(frame->nb_samples) / frame->sample_rate;
    if (frameEnd <= m_startSec) {
        return std::nullopt;
    }
    AVCodecContext* out = m_audioOut.context.get();
    // With its old buffers released and only format, rate and layout set, the frame gets new
    // buffers of the right size from swr_convert_frame.
    av_frame_unref(m_resampled.get());
    m_resampled->format = out->sample_fmt;
    m_resampled->sample_rate = out->sample_rate;
    if (av_channel_layout_copy(&m_resampled->ch_layout, &out->ch_layout) < 0) {
        return u"Out of memory."_s;
    }
    if (swr_convert_frame(m_resampler.get(), m_resampled.get(), frame) < 0) {
        return u"The sound cannot be converted."_s;
    }
    // Keep the samples inside the span (in the converted rate).
    const int converted = m_resampled->nb_samples;
    const double rate = out->sample_rate;
    // At 48000 samples per second, a frame of 1024 that begins at 9.99 s in a span from 10 s skips
    // 480 samples and keeps 544. Clamping turns a start before the frame into 0 and an end beyond
    // it into the whole frame.
    const int skip = std::clamp(static_cast<int>(std::lround((m_startSec - seconds) * rate)), 0, converted);
    const int keepEnd = std::clamp(static_cast<int>(std::lround((m_endSec - seconds) * rate)), 0, converted);
    if (keepEnd > skip) {
        void* planes[AV_NUM_DATA_POINTERS] = {};
        for (int channel = 0; channel < out->ch_layout.nb_channels && channel < AV_NUM_DATA_POINTERS; ++channel) {
            planes[channel] = m_resampled->extended_data[channel] + static_cast<size_t>(skip) * sizeof(float);
        }
        if (av_audio_fifo_write(m_fifo.get(), planes, keepEnd - skip) < keepEnd - skip) {
            return u"The sound cannot be buffered."_s;
        }
    }
    // This frame already reaches the end, so run need not read another audio packet to find that
    // out.
    if (frameEnd >= m_endSec) {
        m_audioDone = true;
    }
    return encodeAudioFromFifo(false);
}

// Sends one packet to a decoder and passes on every frame it yields; a null packet drains the
// frames the decoder holds back. Frames of a stream that is already done are still received, but
// thrown away. Decoding trouble is skipped over, while a failure in converting, encoding or
// writing is returned.
std::optional<QString> SpanJob::decode(Coder& decoder, const AVPacket* packet)
{
    int status = avcodec_send_packet(decoder.context.get(), packet);
    if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
        return std::nullopt; // a damaged packet; the next one may decode
    }
    for (;;) {
        status = avcodec_receive_frame(decoder.context.get(), m_decoded.get());
        if (status < 0) {
            return std::nullopt;
        }
        const bool video = &decoder == &m_videoIn;
        std::optional<QString> failure;
        if (video && !m_videoDone) {
            failure = takeVideoFrame(m_decoded.get());
        } else if (!video && !m_audioDone) {
            failure = takeAudioFrame(m_decoded.get());
        }
        // The frame is released before the failure check, so it is empty on every way out.
        av_frame_unref(m_decoded.get());
        if (failure) {
            return failure;
        }
    }
}

// Reads packets until both streams have passed the end of the span or the input ends, then flushes
// stage by stage. The order matters: decoders can still add pictures and sound, the FIFO then
// passes its remainder to the audio encoder, and only after that may the encoders be told that no
// more input comes. The trailer goes last, once all packets are written.
std::optional<QString> SpanJob::run()
{
    while (!m_videoDone || !m_audioDone) {
        const int status = av_read_frame(m_input.get(), m_packet.get());
        // The end of the input is a normal finish: a span that reaches past the film's end yields
        // what there is. Any other read error ends the job.
        if (status == AVERROR_EOF) {
            break;
        }
        if (status < 0) {
            return u"The film's media are damaged: %1."_s.arg(av::errorText(status));
        }
        std::optional<QString> failure;
        if (m_packet->stream_index == m_videoIn.index) {
            failure = decode(m_videoIn, m_packet.get());
        } else if (m_audioIn.context && m_packet->stream_index == m_audioIn.index) {
            failure = decode(m_audioIn, m_packet.get());
        }
        av_packet_unref(m_packet.get());
        if (failure) {
            return failure;
        }
    }
    // What the decoders still hold, then what the encoders hold.
    for (Coder* decoder : {&m_videoIn, &m_audioIn}) {
        if (decoder->context) {
            if (const auto failure = decode(*decoder, nullptr)) {
                return failure;
            }
        }
    }
    // Reached when the span lies wholly after the last picture, for example; sound alone does not
    // make a clip.
    if (m_videoFrames == 0) {
        return u"The span holds no pictures of the film."_s;
    }
    if (m_audioOut.context) {
        if (const auto failure = encodeAudioFromFifo(true)) {
            return failure;
        }
    }
    for (Coder* encoder : {&m_videoOut, &m_audioOut}) {
        if (encoder->context) {
            if (const auto failure = send(*encoder, nullptr)) {
                return failure;
            }
        }
    }
    const int status = av_write_trailer(m_output.get());
    if (status < 0) {
        return u"The stream cannot be finished: %1."_s.arg(av::errorText(status));
    }
    return std::nullopt;
}

} // namespace

// Runs one job from start to end; the job and all it opened are released on return, whichever way
// it ends. On a failure the result carries the error text, and files already written to the output
// directory are left there.
VideoPackager::Result FfmpegSpanEncoder::encode(const QString& assetPlaylist, double startSec, double endSec,
                                                const QString& outputDirectory)
{
    // The finite checks are needed because NaN would pass both comparisons that follow them.
    if (!std::isfinite(startSec) || !std::isfinite(endSec) || startSec < 0 || endSec <= startSec) {
        return encodeFailure(u"The span is empty."_s);
    }
    SpanJob job(startSec, endSec);
    if (const auto failure = job.openInput(assetPlaylist)) {
        return encodeFailure(*failure);
    }
    if (const auto failure = job.openOutput(outputDirectory)) {
        return encodeFailure(*failure);
    }
    if (const auto failure = job.run()) {
        return encodeFailure(*failure);
    }
    VideoPackager::Result result;
    // Read only after a successful run: the size comes from the open video encoder, after scaling
    // and rounding to even sides, and the duration from the pictures encoded.
    result.durationSeconds = job.durationSeconds();
    result.width = job.width();
    result.height = job.height();
    return result;
}

} // namespace platform
