/*
 * Repackages a local video as an HLS playlist with MPEG-TS segments, copying the compressed
 * packets without decoding them. package picks one video stream and at most one audio stream, then
 * writes header, packets and trailer, an order the muxer requires. Along the way it tracks the
 * video timestamps, as a second source for the length it reports. Failures return a Result with an
 * error text; one after the header can leave segments behind in the output directory.
 */
#include "ffmpeg_video_packager.h"

#include <av/av_handles.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Codecs an HLS player takes in MPEG-TS segments. Video in any other codec cannot be streamed
// without re-encoding (the file ends errored); audio in another codec is left out.
constexpr std::array kVideoCodecs{AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG1VIDEO};
constexpr std::array kAudioCodecs{AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3};

template <typename Codecs>
bool contains(const Codecs& codecs, AVCodecID id)
{
    return std::find(codecs.begin(), codecs.end(), id) != codecs.end();
}

VideoPackager::Result packagingFailure(const QString& reason)
{
    VideoPackager::Result result;
    result.error = reason;
    return result;
}

// Takes the first video stream that is not cover art, whatever its codec; package then refuses an
// unsuitable codec instead of trying a later stream.
int pickVideoStream(const AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Here the codec is part of the choice: with a DTS track first and an AAC track second, the AAC
// one is taken. -1 is no failure, the result is just silent.
int pickAudioStream(const AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && contains(kAudioCodecs, stream->codecpar->codec_id)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString codecName(AVCodecID id)
{
    const char* name = avcodec_get_name(id);
    return name != nullptr ? QString::fromLatin1(name) : u"unknown"_s;
}

} // namespace

VideoPackager::Result FfmpegVideoPackager::package(const QString& sourcePath, const QString& outputDirectory)
{
    int status = 0;
    const av::InputFormatPtr input = av::openLocalInput(sourcePath, VideoPackager::formatAllowList(), &status);
    if (!input) {
        return packagingFailure(u"The file is not a video this service can read."_s);
    }
    status = avformat_find_stream_info(input.get(), nullptr);
    if (status < 0) {
        return packagingFailure(u"The file's streams cannot be read: %1."_s.arg(av::errorText(status)));
    }
    const int videoIndex = pickVideoStream(input.get());
    if (videoIndex < 0) {
        return packagingFailure(u"The file has no video stream."_s);
    }
    const AVStream* videoStream = input->streams[videoIndex];
    if (!contains(kVideoCodecs, videoStream->codecpar->codec_id)) {
        return packagingFailure(u"The video is encoded as %1, which cannot be streamed without re-encoding."_s.arg(
            codecName(videoStream->codecpar->codec_id)));
    }
    const int audioIndex = pickAudioStream(input.get());

    const QString playlistPath = QDir(outputDirectory).filePath(QString::fromLatin1(VideoPackager::kPlaylistName));
    AVFormatContext* rawOutput = nullptr;
    status = avformat_alloc_output_context2(&rawOutput, nullptr, "hls", QFile::encodeName(playlistPath).constData());
    if (status < 0 || rawOutput == nullptr) {
        return packagingFailure(u"The stream cannot be prepared: %1."_s.arg(av::errorText(status)));
    }
    const av::OutputFormatPtr output(rawOutput);

    // Input stream index → output stream index, -1 for streams left out.
    std::vector<int> mapping(input->nb_streams, -1);
    // The video goes first and becomes output stream 0, the audio, if there is one, stream 1.
    for (const int index : {videoIndex, audioIndex}) {
        if (index < 0) {
            continue;
        }
        AVStream* out = avformat_new_stream(output.get(), nullptr);
        if (out == nullptr || avcodec_parameters_copy(out->codecpar, input->streams[index]->codecpar) < 0) {
            return packagingFailure(u"The stream cannot be prepared."_s);
        }
        // The tag belongs to the source container, and the MPEG-TS muxer may refuse it; 0 lets the
        // muxer choose its own.
        out->codecpar->codec_tag = 0;
        out->time_base = input->streams[index]->time_base;
        mapping[static_cast<size_t>(index)] = out->index;
    }

    av::Dictionary muxOptions;
    // Copied video can only be cut at key frames, so hls_time is a target: key frames 10 s apart
    // give segments of at least 10 s. A list size of 0 keeps the whole film in the playlist
    // instead of its last few segments.
    muxOptions.set("hls_time", QString::number(VideoPackager::kSegmentSeconds));
    muxOptions.set("hls_list_size", "0");
    muxOptions.set("hls_playlist_type", "vod");
    muxOptions.set("hls_segment_type", "mpegts");
    muxOptions.set("hls_segment_filename", QDir(outputDirectory).filePath(u"segment_%05d.ts"_s));
    status = avformat_write_header(output.get(), muxOptions.address());
    if (status < 0) {
        return packagingFailure(u"The stream cannot be written: %1."_s.arg(av::errorText(status)));
    }

    const av::PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return packagingFailure(u"Out of memory."_s);
    }
    // The lowest value lets std::max replace it without a special case; std::min would keep it,
    // which is why firstVideoPts is tested first.
    const qint64 noTime = std::numeric_limits<qint64>::min();
    qint64 firstVideoPts = noTime;
    qint64 lastVideoEnd = noTime;
    qint64 videoPackets = 0;
    for (;;) {
        status = av_read_frame(input.get(), packet.get());
        if (status == AVERROR_EOF) {
            break;
        }
        // An error in mid-file fails the whole job, so a film cut short is not reported as
        // complete.
        if (status < 0) {
            return packagingFailure(u"The file is damaged: %1."_s.arg(av::errorText(status)));
        }
        // Some demuxers add streams while reading, after mapping was sized; their packets fall
        // outside it and are dropped like those of unmapped streams.
        const int target = packet->stream_index >= 0 && packet->stream_index < static_cast<int>(mapping.size())
                               ? mapping[static_cast<size_t>(packet->stream_index)]
                               : -1;
        if (target < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->stream_index == videoIndex) {
            ++videoPackets;
            if (packet->pts != AV_NOPTS_VALUE) {
                // Packets come in decoding order, so timestamps can go back and forth: 0, 9000,
                // 3000, 6000, each 3000 long, give a first of 0 and an end of 12000.
                firstVideoPts = firstVideoPts == noTime ? packet->pts : std::min<qint64>(firstVideoPts, packet->pts);
                lastVideoEnd = std::max<qint64>(lastVideoEnd, packet->pts + std::max<qint64>(packet->duration, 0));
            }
        }
        // Fetched before stream_index is overwritten with the output's number, which may differ.
        // The target base is read from the output stream, as writing the header may have changed
        // it: 40 in 1/1000 becomes 3600 in 1/90000.
        const AVRational from = input->streams[packet->stream_index]->time_base;
        packet->stream_index = target;
        av_packet_rescale_ts(packet.get(), from, output->streams[target]->time_base);
        packet->pos = -1;
        // This call takes over the packet's data and leaves the packet blank, so no unref follows.
        // It may hold packets back to put both streams in decoding order.
        status = av_interleaved_write_frame(output.get(), packet.get());
        if (status < 0) {
            return packagingFailure(u"The stream cannot be written: %1."_s.arg(av::errorText(status)));
        }
    }
    // Flushes the packets still held back and completes the last segment and the playlist.
    status = av_write_trailer(output.get());
    if (status < 0) {
        return packagingFailure(u"The stream cannot be finished: %1."_s.arg(av::errorText(status)));
    }
    // A stream can be declared in the file and still carry no packets; the output is then useless
    // although each write succeeded.
    if (videoPackets == 0) {
        return packagingFailure(u"The video stream holds no pictures."_s);
    }

    VideoPackager::Result result;
    // The container's own length, in microseconds, comes first: 12,500,000 gives 12.5 s. Otherwise
    // the span of the video timestamps counts, such as 12000 in 1/90000 for 0.133 s. With neither,
    // durationSeconds keeps its initial value.
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        result.durationSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    } else if (firstVideoPts != noTime && lastVideoEnd > firstVideoPts) {
        result.durationSeconds = static_cast<double>(lastVideoEnd - firstVideoPts) * av_q2d(videoStream->time_base);
    }
    // These are stored pixels, not corrected for the sample aspect.
    result.width = videoStream->codecpar->width;
    result.height = videoStream->codecpar->height;
    return result;
}

} // namespace platform
