/*
 * Records a take as an MP4 file with AAC sound and, if asked for, H.264 pictures. open() creates
 * the file and the audio track; addVideo() may follow, then start() writes the header and sets the
 * time that counts as zero, and frames and samples belong between there and finish(). Pictures are
 * scaled and go straight to their encoder, while samples pass through a FIFO that cuts them into
 * encoder frames; drain() moves packets from either encoder to the muxer. The first error is kept
 * in m_failure, stops further appending and is returned by finish().
 */
#include "take_writer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

using namespace Qt::StringLiterals;

namespace host {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
// QImage stores a 32-bit pixel as one native-endian 0xAARRGGBB word, so its bytes in memory run B,
// G, R, A on a little-endian machine and A, R, G, B on a big-endian one.
constexpr AVPixelFormat kQtRgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;

QString writeFailure(int code)
{
    return u"Couldn't write the take: "_s + av::errorText(code);
}

int64_t samplesAt(int64_t nanoseconds)
{
    return av_rescale(nanoseconds, TakeWriter::kSampleRate, kNanosecondsPerSecond);
}

} // namespace

TakeWriter::~TakeWriter()
{
    // This does not delete the file: a take that was neither finished nor cancelled stays on disk
    // without its trailer.
    closeFile();
}

MediaResult<std::unique_ptr<TakeWriter>> TakeWriter::open(const QString& path)
{
    using Result = MediaResult<std::unique_ptr<TakeWriter>>;
    const QByteArray nativePath = QFile::encodeName(path);
    // O_EXCL makes this fail when the path already exists, so an earlier take is never overwritten
    // and the removals further down only concern a file created here. avio_open then reopens the
    // empty file by name.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Result::failure(u"Couldn't create the take file: "_s + QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::close(fd);

    std::unique_ptr<TakeWriter> writer(new TakeWriter);
    writer->m_path = path;
    AVFormatContext* output = nullptr;
    // The prefix makes FFmpeg take the rest as a file path, even when the path contains a colon
    // that would read as a protocol.
    const QByteArray url = "file:" + nativePath;
    const int allocated = avformat_alloc_output_context2(&output, nullptr, "mp4", url.constData());
    if (allocated < 0 || output == nullptr) {
        QFile::remove(path);
        return Result::failure(writeFailure(allocated));
    }
    writer->m_output.reset(output);
    const int opened = avio_open(&output->pb, url.constData(), AVIO_FLAG_WRITE);
    if (opened < 0) {
        QFile::remove(path);
        return Result::failure(writeFailure(opened));
    }
    if (auto audio = writer->openAudio(); !audio) {
        writer->cancel();
        return Result::failure(audio.error());
    }
    // One packet serves both encoders, since drain() empties it into the muxer before it is filled
    // again.
    writer->m_packet.reset(av_packet_alloc());
    return Result(std::move(writer));
}

MediaResult<MediaDone> TakeWriter::openAudio()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: no AAC encoder"_s);
    }
    m_audio.reset(avcodec_alloc_context3(codec));
    AVCodecContext* audio = m_audio.get();
    audio->sample_rate = kSampleRate;
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&audio->ch_layout, &mono);
    audio->bit_rate = kAudioBitRate;
    audio->time_base = {1, kSampleRate};
    // Such a container keeps the codec setup in its header instead of in the stream. The encoder
    // must know before avcodec_open2, because that is when it produces the setup data.
    if ((m_output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int opened = avcodec_open2(audio, codec, nullptr);
    if (opened < 0) {
        return MediaResult<MediaDone>::failure(writeFailure(opened));
    }
    m_audioStream = avformat_new_stream(m_output.get(), nullptr);
    if (m_audioStream == nullptr || avcodec_parameters_from_context(m_audioStream->codecpar, audio) < 0) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: out of memory"_s);
    }
    m_audioStream->time_base = audio->time_base;
    // frame_size is only known once the encoder is open. Four frames is just the starting
    // capacity; av_audio_fifo_write enlarges the FIFO when more arrives.
    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, audio->frame_size * 4));
    m_audioFrame.reset(av_frame_alloc());
    m_audioFrame->nb_samples = audio->frame_size;
    m_audioFrame->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_copy(&m_audioFrame->ch_layout, &mono);
    m_audioFrame->sample_rate = kSampleRate;
    if (!m_fifo || av_frame_get_buffer(m_audioFrame.get(), 0) < 0) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: out of memory"_s);
    }
    return MediaDone{};
}

MediaResult<MediaDone> TakeWriter::addVideo(QSize size)
{
    // Tracks have to exist before the header is written, so a call after start() is refused, as is
    // a second track.
    if (m_started || m_video) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: the video track is already there"_s);
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: no H.264 encoder"_s);
    }
    av::CodecContextPtr video(avcodec_alloc_context3(codec));
    video->width = size.width();
    video->height = size.height();
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = {1, kVideoTimeScale};
    video->framerate = {kNominalFramesPerSecond, 1};
    video->bit_rate = kVideoBitRate;
    video->gop_size = kKeyFrameInterval;
    // Without B-frames packets leave the encoder in display order, so decoding and display times
    // run alike.
    video->max_b_frames = 0;
    // These tags describe what sws_scale produces by default from RGB, which is limited range with
    // BT.601 coefficients; changing one side alone would shift the colours in players.
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->color_primaries = AVCOL_PRI_SMPTE170M;
    video->color_trc = AVCOL_TRC_SMPTE170M;
    if ((m_output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    const int opened = avcodec_open2(video.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return MediaResult<MediaDone>::failure(writeFailure(opened));
    }
    AVStream* stream = avformat_new_stream(m_output.get(), nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, video.get()) < 0) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: out of memory"_s);
    }
    // This is only a wish: the muxer may choose another time base when the header is written,
    // which is why drain() converts each packet's times.
    stream->time_base = video->time_base;
    m_videoFrame.reset(av_frame_alloc());
    m_videoFrame->format = AV_PIX_FMT_YUV420P;
    m_videoFrame->width = size.width();
    m_videoFrame->height = size.height();
    if (av_frame_get_buffer(m_videoFrame.get(), 0) < 0) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: out of memory"_s);
    }
    // The members are set last, so after a failure above m_video stays empty and appendVideo() and
    // finish() act as if there were no pictures.
    m_video = std::move(video);
    m_videoStream = stream;
    m_videoSize = size;
    return MediaDone{};
}

MediaResult<MediaDone> TakeWriter::start(int64_t firstFrameNs)
{
    if (m_started || !m_output) {
        return MediaResult<MediaDone>::failure(u"Couldn't write the take: it has already started"_s);
    }
    AVDictionary* options = nullptr;
    // With faststart the trailer step moves the movie header to the front of the file, so playback
    // can begin before the whole file has arrived.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int written = avformat_write_header(m_output.get(), &options);
    av_dict_free(&options);
    if (written < 0) {
        return MediaResult<MediaDone>::failure(writeFailure(written));
    }
    m_started = true;
    m_firstFrameNs = firstFrameNs;
    m_lastFrameNs = firstFrameNs;
    return MediaDone{};
}

void TakeWriter::fail(const QString& message)
{
    // Later errors are mostly consequences of the first, so only the first message is kept.
    if (m_failure.isEmpty()) {
        m_failure = message;
    }
}

void TakeWriter::appendVideo(const QImage& frame, int64_t ptsNs)
{
    if (!m_started || !m_video || !m_failure.isEmpty() || frame.isNull()) {
        return;
    }
    const QImage rgb = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32
                               || frame.format() == QImage::Format_ARGB32_Premultiplied
                           ? frame
                           : frame.convertToFormat(QImage::Format_RGB32);
    // sws_getCachedContext either returns the context it is given or frees it and builds a new
    // one, so ownership is released to it first. Frames may therefore change size during a take;
    // each is stretched to m_videoSize.
    m_scale.reset(sws_getCachedContext(m_scale.release(), rgb.width(), rgb.height(), kQtRgb32, m_videoSize.width(),
                                       m_videoSize.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr));
    // The encoder may still hold the buffer of the previous picture; this gives the frame a buffer
    // of its own in that case, so that scaling does not overwrite it.
    if (!m_scale || av_frame_make_writable(m_videoFrame.get()) < 0) {
        fail(u"Couldn't write the take: out of memory"_s);
        return;
    }
    const uint8_t* source[] = {rgb.constBits()};
    const int sourceStride[] = {static_cast<int>(rgb.bytesPerLine())};
    sws_scale(m_scale.get(), source, sourceStride, 0, rgb.height(), m_videoFrame->data, m_videoFrame->linesize);

    int64_t pts = av_rescale(ptsNs - m_firstFrameNs, kVideoTimeScale, kNanosecondsPerSecond);
    // The encoder needs rising times. If the last picture was at 500 and this one also rounds to
    // 500, or lies earlier, it goes to 501.
    pts = std::max(pts, m_lastVideoPts + 1);
    m_videoFrame->pts = pts;
    const int sent = avcodec_send_frame(m_video.get(), m_videoFrame.get());
    if (sent < 0) {
        fail(writeFailure(sent));
        return;
    }
    m_lastVideoPts = pts;
    // This keeps the real time, not the adjusted pts, because finish() derives the end of the
    // sound from it.
    m_lastFrameNs = std::max(m_lastFrameNs, ptsNs);
    ++m_framesWritten;
    drain(m_video.get(), m_videoStream);
}

void TakeWriter::appendAudio(const float* samples, int count, int64_t ptsNs)
{
    if (!m_started || !m_failure.isEmpty() || count <= 0) {
        return;
    }
    int64_t position = samplesAt(ptsNs - m_firstFrameNs);
    int64_t skip = 0;
    if (position < 0) {
        // A block of 1000 samples starting at -300 loses its first 300 and is placed at 0; a block
        // of 200 starting there is dropped whole.
        skip = std::min<int64_t>(count, -position); // heard before the take's first frame
        position = 0;
    }
    const int64_t jitter = samplesAt(kAudioJitterNs);
    // Small timing errors are ignored and the block is simply joined on. If the tolerance were 100
    // samples and 5000 were written, a block at 5050 would be appended as it is, one at 5600 would
    // get 600 samples of silence before it, and one at 4700 would lose its first 300.
    if (position > m_audioSamples + jitter) {
        appendSilence(position - m_audioSamples);
    } else if (position < m_audioSamples - jitter) {
        skip += std::min<int64_t>(count - skip, m_audioSamples - position);
    }
    pushAudio(samples + skip, count - skip);
}

void TakeWriter::padAudioTo(int64_t ptsNs)
{
    if (!m_started || !m_failure.isEmpty()) {
        return;
    }
    const int64_t position = samplesAt(ptsNs - m_firstFrameNs);
    // Sound that already reaches past this time is left as it is; nothing is trimmed.
    if (position > m_audioSamples) {
        appendSilence(position - m_audioSamples);
    }
}

void TakeWriter::appendSilence(int64_t count)
{
    static constexpr int kChunk = 4096;
    static const std::vector<float> silence(kChunk, 0.0f);
    // Long gaps are fed in pieces from one shared zero buffer, so their length costs no extra
    // memory here, and a failure in pushAudio ends the loop.
    while (count > 0 && m_failure.isEmpty()) {
        const int64_t now = std::min<int64_t>(count, kChunk);
        pushAudio(silence.data(), now);
        count -= now;
    }
}

void TakeWriter::pushAudio(const float* samples, int64_t count)
{
    if (count <= 0) {
        return;
    }
    void* planes[] = {const_cast<float*>(samples)};
    if (av_audio_fifo_write(m_fifo.get(), planes, static_cast<int>(count)) < count) {
        fail(u"Couldn't write the take: out of memory"_s);
        return;
    }
    // m_audioSamples counts what entered the FIFO, m_audioPts what went on to the encoder. With a
    // frame size of 1024, a first push of 3000 leaves them at 3000 and 2048, with 952 samples
    // waiting.
    m_audioSamples += count;
    encodeAudio(false);
}

void TakeWriter::encodeAudio(bool flushAll)
{
    const int frameSize = m_audio->frame_size;
    while (m_failure.isEmpty()
           && (av_audio_fifo_size(m_fifo.get()) >= frameSize || (flushAll && av_audio_fifo_size(m_fifo.get()) > 0))) {
        if (av_frame_make_writable(m_audioFrame.get()) < 0) {
            fail(u"Couldn't write the take: out of memory"_s);
            return;
        }
        const int read = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_audioFrame->data), frameSize);
        // A last, partial frame is completed with silence.
        std::fill(reinterpret_cast<float*>(m_audioFrame->data[0]) + std::max(read, 0),
                  reinterpret_cast<float*>(m_audioFrame->data[0]) + frameSize, 0.0f);
        // The encoder's time base is one sample, so the running sample count serves directly as
        // the pts.
        m_audioFrame->pts = m_audioPts;
        m_audioPts += frameSize;
        const int sent = avcodec_send_frame(m_audio.get(), m_audioFrame.get());
        if (sent < 0) {
            fail(writeFailure(sent));
            return;
        }
        drain(m_audio.get(), m_audioStream);
    }
}

// Writes out every packet the encoder has ready. Running it after each send keeps the encoder's
// output from filling up, which would make the next send fail with EAGAIN. Returns false once a
// failure has been recorded.
bool TakeWriter::drain(AVCodecContext* encoder, AVStream* stream)
{
    while (true) {
        const int received = avcodec_receive_packet(encoder, m_packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            fail(writeFailure(received));
            return false;
        }
        // The last picture has no successor from which its length could follow, so packets without
        // a duration get one nominal frame, the same length finish() adds after the last frame.
        if (m_packet->duration <= 0 && encoder == m_video.get()) {
            m_packet->duration = kVideoTimeScale / kNominalFramesPerSecond;
        }
        av_packet_rescale_ts(m_packet.get(), encoder->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(m_output.get(), m_packet.get());
        if (written < 0) {
            fail(writeFailure(written));
            return false;
        }
    }
}

MediaResult<MediaDone> TakeWriter::finish()
{
    if (!m_started || m_finished) {
        return MediaResult<MediaDone>::failure(u"Couldn't finish the take"_s);
    }
    // Set before any work, so a second call is refused even when this one fails.
    m_finished = true;
    // Both tracks end where the last frame ends.
    padAudioTo(m_lastFrameNs + kNanosecondsPerSecond / kNominalFramesPerSecond);
    encodeAudio(true);
    if (m_failure.isEmpty()) {
        // A null frame tells the encoder that no more input comes, so it releases what it still
        // holds. It must follow encodeAudio(true), since nothing can be sent afterwards, and both
        // tracks must be drained before the trailer.
        avcodec_send_frame(m_audio.get(), nullptr);
        drain(m_audio.get(), m_audioStream);
    }
    if (m_failure.isEmpty() && m_video) {
        avcodec_send_frame(m_video.get(), nullptr);
        drain(m_video.get(), m_videoStream);
    }
    if (m_failure.isEmpty()) {
        const int trailer = av_write_trailer(m_output.get());
        if (trailer < 0) {
            fail(writeFailure(trailer));
        }
    }
    if (m_failure.isEmpty() && m_output->pb != nullptr) {
        // Closing here rather than in closeFile() lets an error from the final buffered write
        // reach the caller.
        const int closed = avio_closep(&m_output->pb);
        if (closed < 0) {
            fail(writeFailure(closed));
        }
    }
    closeFile();
    if (!m_failure.isEmpty()) {
        return MediaResult<MediaDone>::failure(m_failure);
    }
    return MediaDone{};
}

void TakeWriter::cancel()
{
    // The file is closed before it is removed. The path is kept after finish(), so cancelling then
    // deletes the finished take.
    closeFile();
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
    }
}

void TakeWriter::closeFile()
{
    // Resetting an empty pointer does nothing, so this may run again from the destructor after
    // finish() or cancel(). The stream pointers belong to m_output and must not be used
    // afterwards.
    m_scale.reset();
    m_video.reset();
    m_audio.reset();
    m_output.reset(); // closes the file when it is still open
}

} // namespace host
