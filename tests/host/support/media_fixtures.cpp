/*
 * Makes test videos by running the ffmpeg program and reads media files back through FFmpeg's
 * libraries, so that a test can compare what went in with what comes out. makeNumberedClip paints
 * each frame's number into the brightness of two strip halves; numberedFrames decodes the file,
 * averages those halves and has frameNumber turn them back into the number. The level step of 12,
 * the factor 7 and the strip height must therefore agree on both sides. The sound and
 * first-picture readers share openDecoding and decodeAll, while facts opens no decoder of its own
 * and walks the top-level boxes by hand.
 */
#include "media_fixtures.h"

#include <av/av_handles.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>


using namespace Qt::StringLiterals;

namespace host_testing {
namespace {

// Painting and measuring both use this height, so changing it here keeps the two in step.
constexpr int kNumberStripHeight = 32;

// Answers null when the file cannot be opened or probed. With ignoreEditList the demuxer does not
// apply an MP4 edit list, so frames that the list hides from a player come back too.
av::InputFormatPtr openInput(const QString& path, bool ignoreEditList)
{
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    if (ignoreEditList) {
        av_dict_set(&options, "ignore_editlist", "1", 0);
    }
    const int opened = avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // opening worked. On failure context is null again and needs no release.
    av_dict_free(&options);
    if (opened < 0) {
        return nullptr;
    }
    // Ownership is taken before probing so that the early return below also releases the opened
    // input.
    av::InputFormatPtr owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0) {
        return nullptr;
    }
    return owned;
}

// Averages the first plane over columns x0 to x1 - 1 and rows y0 to y1 - 1, reading one byte per
// pixel. The rectangle must not be empty, or the division is by zero.
double meanLuma(const AVFrame* frame, int x0, int x1, int y0, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        // Rows lie linesize apart, which can be more than the picture width because of padding.
        const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = x0; x < x1; ++x) {
            sum += row[x];
        }
    }
    return sum / ((x1 - x0) * (y1 - y0));
}

} // namespace

std::optional<QString> MediaFixtures::runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    // With -nostdin ffmpeg does not read the terminal, and with -y it overwrites an existing
    // output instead of asking, so the run needs nobody to answer it.
    process.start(u"ffmpeg"_s, QStringList{u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s} + arguments);
    if (!process.waitForStarted(10000)) {
        return u"the ffmpeg program is missing (scripts/install_deps.sh installs it)"_s;
    }
    // A run longer than ten minutes counts as failed as well. The error text may then be empty, so
    // a caller must tell success by nullopt and not by an empty string.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QString::fromLocal8Bit(process.readAllStandardError());
    }
    return std::nullopt;
}

// Frame 37 gets 16 + 12 * 2 = 40 on the left and, as 7 * 37 = 259 leaves 3 modulo 16, 16 + 12 * 3
// = 52 on the right. Clips must stay below 320 frames: at 320 the left level would be 256, more
// than 8 bits hold.
std::optional<QString> MediaFixtures::makeNumberedClip(const QString& path, double seconds, int fps,
                                                       int keyFrameInterval, bool withAudio)
{
    // A strip across the top carries the frame number n: left half 16 + 12 * (n / 16), right half
    // 16 + 12 * (7n % 16). The scrambled low digit keeps a frame from being the blend of its
    // neighbours. Below the strip, FFmpeg's moving test pattern makes the encoder predict B-frames
    // from both sides, so a frame decoded without one of its references shows a different picture.
    const QString graph =
        u"testsrc2=s=160x120:r=%1:d=%2[pattern];"
        "color=c=black:s=160x%3:r=%1:d=%2,format=yuv420p,"
        "geq=lum='if(lt(X,80),16+12*floor(N/16),16+12*mod(7*N,16))':cb=128:cr=128[strip];"
        "[pattern][strip]overlay=0:0,format=yuv420p[video]"_s.arg(fps)
            .arg(seconds)
            .arg(kNumberStripHeight);
    QStringList arguments;
    if (withAudio) {
        // The tone is the only real input, hence "0:a" in the mapping below; the picture comes
        // from sources inside the filter graph.
        arguments += {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:sample_rate=44100:duration=%1"_s.arg(seconds)};
    }
    arguments += {u"-filter_complex"_s, graph, u"-map"_s, u"[video]"_s};
    if (withAudio) {
        arguments += {u"-map"_s, u"0:a"_s};
    }
    // Equal -g and -keyint_min with scene detection off put key frames exactly keyFrameInterval
    // apart, and -b_strategy 0 keeps the B-frame pattern fixed. The low -crf keeps the strip's
    // levels close to what was painted, which reading the number relies on.
    arguments += {u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"veryfast"_s, u"-crf"_s, u"8"_s, u"-bf"_s, u"3"_s, u"-b_strategy"_s, u"0"_s,
                  u"-g"_s, QString::number(keyFrameInterval), u"-keyint_min"_s, QString::number(keyFrameInterval),
                  u"-sc_threshold"_s, u"0"_s, u"-pix_fmt"_s, u"yuv420p"_s};
    if (withAudio) {
        arguments += {u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"96k"_s};
    }
    arguments += path;
    return runFfmpeg(arguments);
}

// Undoes the painting: levels 40 and 52 give 2 and 3, then 3 * 7 = 21 leaves 5 modulo 16, and 2 *
// 16 + 5 = 37. Rounding absorbs an error of less than 6 in either mean, half a step.
int MediaInspector::frameNumber(double leftLuma, double rightLuma)
{
    const long high = std::lround((leftLuma - 16) / 12);
    const long scrambledLow = std::lround((rightLuma - 16) / 12);
    return static_cast<int>(high * 16 + (scrambledLow * 7) % 16); // 7 * 7 = 1 (mod 16)
}

// Answers an empty list when the file, a video stream or a decoder is missing. Frames come in the
// decoder's output order, which is presentation order.
std::vector<NumberedFrame> MediaInspector::numberedFrames(const QString& path, bool ignoreEditList)
{
    std::vector<NumberedFrame> frames;
    auto input = openInput(path, ignoreEditList);
    if (!input) {
        return frames;
    }
    int videoIndex = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        // Cover art is stored as a video stream too, and it could come before the real one.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            videoIndex = static_cast<int>(i);
            break;
        }
    }
    if (videoIndex < 0) {
        return frames;
    }
    const AVStream* stream = input->streams[videoIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    // For an unknown codec the pointer is null; the context is still allocated, but opening it
    // fails and the list stays empty.
    av::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return frames;
    }
    av::PacketPtr packet(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    // B-frames make the decoder hold pictures back, so one packet may yield no frame or several;
    // this takes all that are ready.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int w = frame->width;
            const int h = frame->height;
            NumberedFrame numbered;
            // Timestamps count ticks of the stream's time base: tick 512 at 1/15360 is 1/30 s.
            numbered.seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
            const int stripTop = 4;
            const int stripBottom = std::min(h, kNumberStripHeight - 4);
            // In a picture 160 wide the halves are measured over columns 10 to 69 and 90 to 149,
            // rows 4 to 27. The margins keep the blur that compression leaves at the strip's edges
            // and at the middle out of the means.
            numbered.number = frameNumber(meanLuma(frame.get(), w / 16, w * 7 / 16, stripTop, stripBottom),
                                          meanLuma(frame.get(), w * 9 / 16, w * 15 / 16, stripTop, stripBottom));
            QCryptographicHash hash(QCryptographicHash::Md5);
            // Hashes row by row so that padding, whose content is arbitrary, cannot make equal
            // pictures differ. The sizes are those of 8-bit planar 4:2:0, with chroma rounded up
            // for odd dimensions.
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? h : (h + 1) / 2;
                const int bytes = plane == 0 ? w : (w + 1) / 2;
                for (int y = 0; y < rows; ++y) {
                    hash.addData(QByteArrayView(frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane], bytes));
                }
            }
            numbered.pictureHash = hash.result();
            frames.push_back(numbered);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoIndex) {
            avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet flushes the decoder; without it the last frames, still held for reordering,
    // would be missing.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return frames;
}

FileFacts MediaInspector::facts(const QString& path)
{
    FileFacts facts;
    if (auto input = openInput(path, false)) {
        facts.opened = true;
        // An unknown duration is a negative value in FFmpeg and is reported as 0.
        facts.durationSeconds = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* stream = input->streams[i];
            StreamFacts streamFacts;
            streamFacts.type = QString::fromLatin1(av_get_media_type_string(stream->codecpar->codec_type));
            streamFacts.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
            streamFacts.attachedPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
            facts.streams.push_back(streamFacts);
        }
    }
    // The box walk does not depend on FFmpeg, so boxes are listed even when opened is false.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray header = file.read(8);
            if (header.size() < 8) {
                break;
            }
            // A box starts with its size, 32 bits big-endian, and four characters of type. The
            // casts to quint8 keep bytes above 127 from turning negative.
            quint64 size = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16)
                           | (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
            facts.topLevelBoxes += QString::fromLatin1(header.mid(4, 4));
            qint64 headerBytes = 8;
            // Size 1 announces a 64-bit size after the type, and size 0 a box that reaches to the
            // end of the file, so nothing can follow it.
            if (size == 1) {
                const QByteArray large = file.read(8);
                size = 0;
                for (const char byte : large) {
                    size = (size << 8) | quint8(byte);
                }
                headerBytes = 16;
            } else if (size == 0) {
                break;
            }
            // The size includes the header already read: for a box at 32 with size 100 the
            // position is 40, and 40 - 8 + 100 = 132 is the next box. A size smaller than its
            // header would lead backwards and could loop forever.
            if (size < static_cast<quint64>(headerBytes) || !file.seek(file.pos() - headerBytes + static_cast<qint64>(size))) {
                break;
            }
        }
    }
    return facts;
}

} // namespace host_testing

namespace host_testing {

// Times outside the recording are clamped, and an empty range gives 0, as does a file that could
// not be read. At 44100 Hz, 0.5 to 1.0 s covers samples 22050 to 44099.
double SoundFacts::rms(double fromSeconds, double toSeconds) const
{
    const auto from = static_cast<size_t>(std::max(0.0, fromSeconds * sampleRate));
    const auto to = std::min(samples.size(), static_cast<size_t>(std::max(0.0, toSeconds * sampleRate)));
    if (to <= from) {
        return 0;
    }
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

namespace {

// Opens the decoder of the first stream of a kind (cover art is not video).
struct Decoding {
    av::InputFormatPtr input;
    av::CodecContextPtr decoder;
    // Set together with decoder, so callers need to test only the decoder.
    int stream = -1;
};

Decoding openDecoding(const QString& path, AVMediaType type)
{
    Decoding decoding;
    decoding.input = openInput(path, false);
    if (!decoding.input) {
        return decoding;
    }
    for (unsigned i = 0; i < decoding.input->nb_streams; ++i) {
        const AVStream* stream = decoding.input->streams[i];
        if (stream->codecpar->codec_type == type && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
            av::CodecContextPtr decoder(avcodec_alloc_context3(codec));
            if (decoder && avcodec_parameters_to_context(decoder.get(), stream->codecpar) >= 0
                && avcodec_open2(decoder.get(), codec, nullptr) >= 0) {
                decoding.decoder = std::move(decoder);
                decoding.stream = static_cast<int>(i);
            }
            // Only the first stream of the kind is tried, even when its decoder fails to open.
            break;
        }
    }
    return decoding;
}

// Feeds every packet of the chosen stream to the decoder and hands each frame to onFrame until it
// answers false.
void decodeAll(Decoding& decoding, const std::function<bool(const AVFrame*)>& onFrame)
{
    av::PacketPtr packet(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    bool more = true;
    auto drain = [&] {
        while (more && avcodec_receive_frame(decoding.decoder.get(), frame.get()) == 0) {
            // The frame is released right after this call, so onFrame must copy what it wants to
            // keep.
            more = onFrame(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (more && av_read_frame(decoding.input.get(), packet.get()) >= 0) {
        if (packet->stream_index == decoding.stream) {
            avcodec_send_packet(decoding.decoder.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    if (more) {
        avcodec_send_packet(decoding.decoder.get(), nullptr);
        drain();
    }
}

} // namespace

QImage MediaInspector::firstVideoFrame(const QString& path)
{
    Decoding decoding = openDecoding(path, AVMEDIA_TYPE_VIDEO);
    QImage image;
    if (!decoding.decoder) {
        return image;
    }
    decodeAll(decoding, [&](const AVFrame* frame) {
        // RGB32 pixels lie in memory as blue, green, red and a filler byte on little-endian
        // machines, which is why the scaler writes BGRA straight into the image.
        image = QImage(frame->width, frame->height, QImage::Format_RGB32);
        av::ScalePtr scale(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                            frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                            nullptr, nullptr));
        uint8_t* target[] = {image.bits()};
        const int stride[] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, target, stride);
        // One frame is enough; false also skips the flush in decodeAll.
        return false;
    });
    return image;
}

SoundFacts MediaInspector::sound(const QString& path)
{
    SoundFacts facts;
    Decoding decoding = openDecoding(path, AVMEDIA_TYPE_AUDIO);
    if (!decoding.decoder) {
        return facts;
    }
    facts.sampleRate = decoding.decoder->sample_rate;
    facts.channels = decoding.decoder->ch_layout.nb_channels;
    decodeAll(decoding, [&](const AVFrame* frame) {
        if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
            const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
            // Planar audio has the first channel alone in data[0]; interleaved audio mixes them,
            // so stereo takes samples 0, 2, 4 and so on. Other sample formats leave the list empty
            // although rate and channels are filled in.
            const int step = frame->format == AV_SAMPLE_FMT_FLT ? frame->ch_layout.nb_channels : 1;
            for (int i = 0; i < frame->nb_samples; ++i) {
                facts.samples.push_back(samples[i * step]);
            }
        }
        return true;
    });
    return facts;
}

} // namespace host_testing
