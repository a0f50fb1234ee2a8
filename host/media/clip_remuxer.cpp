/*
 * Copies a time range of a media file into an MP4 by moving packets, without decoding them.
 * ClipRemuxer::remux checks the range and opens the source, and Remux does the rest: it plans an
 * output stream for each input stream it will copy, opens the file, seeks, then passes the packets
 * through take, which decides whether they belong, and write, which shifts and stores them.
 * StreamPlan carries a stream's clip limits and progress between those steps. While writing, the
 * end of the shown material is measured, and once the file is closed its edit lists are limited to
 * that.
 */
#include "clip_remuxer.h"

#include <av/av_handles.h>
#include <host/media/media_input.h>
#include <host/media/mp4_edit_lists.h>

#include <QFile>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace host {
namespace {

constexpr int64_t kMicrosecondsPerMs = 1000;
// How far before the asked start a repeated seek looks for a key frame, in seconds.
constexpr int64_t kSeekBackoffSeconds[] = {0, 1, 2, 4, 8, 16, 32, 64};
// Packets read after a seek while looking for the first key frame.
constexpr int kMaxLeadPackets = 20'000;

// One entry per input stream, at the input's index. For example, a start of 6.4 s and a length of
// 3 s in a time base of 1/90000 give a shift of 576000 and an end of 270000.
struct StreamPlan {
    int outIndex = -1;
    bool video = false;
    AVRational inTimeBase{0, 1};
    int64_t shift = 0; // the clip's start in this stream's time base
    int64_t end = 0;   // the clip's length in this stream's time base
    bool started = false;
    bool done = false;
    // The end of the last frame shown, relative to the clip's start; unknown when a shown packet
    // came without a duration.
    int64_t shownEnd = 0;
    bool shownEndKnown = true;
    // Video frames shown at or after the end, held until a frame shown before the end needs them.
    std::deque<av::PacketPtr> held;
};

bool isCopiedVideo(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
           && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// Can still answer AV_NOPTS_VALUE when both times are missing; take filters such packets out, so
// write can subtract from the result without checking.
int64_t presentationTime(const AVPacket* packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

class Remux {
public:
    Remux(MediaInput& input, int64_t startMs, int64_t endMs) : m_input(input), m_startMs(startMs), m_endMs(endMs) {}

    // The order matters: stream analysis fills in the codec parameters that plan copies, and plan
    // creates the streams that the header written by openOutput describes. Packets returned by the
    // seek have already left the demuxer, so they go through take before the loop reads on.
    MediaResult<MediaDone> run(const QString& outputPath)
    {
        AVFormatContext* in = m_input.context();
        if (auto info = m_input.findStreamInfo(); !info) {
            return info;
        }
        if (auto planned = plan(outputPath); !planned) {
            return planned;
        }
        if (auto opened = openOutput(outputPath); !opened) {
            return opened;
        }
        std::vector<av::PacketPtr> lead = seekToKeyFrame();
        for (av::PacketPtr& packet : lead) {
            if (auto written = take(std::move(packet)); !written) {
                return written;
            }
        }
        while (!allDone()) {
            av::PacketPtr packet(av_packet_alloc());
            if (!packet) {
                return failure(u"Can't cut the clip: out of memory"_s);
            }
            const int read = av_read_frame(in, packet.get());
            if (read == AVERROR_EOF) {
                break;
            }
            if (read < 0) {
                return failure(m_input.readFailure(read));
            }
            if (auto written = take(std::move(packet)); !written) {
                return written;
            }
        }
        // Packets kept only for decoding don't count here, so a start beyond the film's last frame
        // ends as a failure, not as an empty clip.
        if (m_packetsShown == 0) {
            return failure(u"The time range holds nothing of the film"_s);
        }
        const int finished = av_write_trailer(m_output.get());
        if (finished < 0) {
            return failure(u"Can't write the clip: "_s + av::errorText(finished));
        }
        // Indexed by output stream. An entry stays empty when a shown packet had no duration,
        // since the measured end could then be too early.
        std::vector<std::optional<Mp4EditLists::ShownEnd>> ends(m_output->nb_streams);
        for (const StreamPlan& plan : m_plans) {
            if (plan.outIndex >= 0 && plan.shownEndKnown && plan.shownEnd > 0) {
                ends[static_cast<size_t>(plan.outIndex)] = Mp4EditLists::ShownEnd{plan.shownEnd, plan.inTimeBase};
            }
        }
        // Must come before limitShownDurations, which gets the file by its path: closing flushes
        // what is still buffered.
        m_output.reset(); // closes the file
        return Mp4EditLists::limitShownDurations(outputPath, ends);
    }

private:
    static MediaResult<MediaDone> failure(QString message) { return MediaResult<MediaDone>::failure(std::move(message)); }

    MediaResult<MediaDone> plan(const QString& outputPath)
    {
        AVFormatContext* in = m_input.context();
        AVFormatContext* out = nullptr;
        // The explicit protocol keeps a path containing a colon from being read as a protocol name
        // of its own.
        const QByteArray url = "file:" + QFile::encodeName(outputPath);
        const int allocated = avformat_alloc_output_context2(&out, nullptr, "mp4", url.constData());
        if (allocated < 0 || out == nullptr) {
            return failure(u"Can't write the clip: "_s + av::errorText(allocated));
        }
        m_output.reset(out);

        // The clip's timeline begins where the file's does (transport streams rarely start at 0).
        const int64_t fileStartUs = in->start_time != AV_NOPTS_VALUE && in->start_time > 0 ? in->start_time : 0;
        // The start on the source's own clock: a film that begins at 1.4 s, cut at startMs 5000,
        // gives 6,400,000.
        m_startUs = fileStartUs + m_startMs * kMicrosecondsPerMs;
        m_fileStartUs = fileStartUs;

        m_plans = std::vector<StreamPlan>(in->nb_streams);
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            const AVStream* stream = in->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            const bool wanted = isCopiedVideo(stream) || type == AVMEDIA_TYPE_AUDIO;
            // Only a definite 1 is accepted: a codec that MP4 can't store, or whose support is
            // unknown, costs just its own stream.
            if (!wanted || avformat_query_codec(out->oformat, stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
                continue;
            }
            AVStream* copy = avformat_new_stream(out, nullptr);
            if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, stream->codecpar) < 0) {
                return failure(u"Can't cut the clip: out of memory"_s);
            }
            // Codec tags belong to the source's container; zero lets the MP4 muxer choose its own.
            copy->codecpar->codec_tag = 0;
            // Only a hint: the muxer may settle on another time base when the header is written,
            // which is why write rescales each packet.
            copy->time_base = stream->time_base;
            copy->disposition = stream->disposition;
            av_dict_copy(&copy->metadata, stream->metadata, 0);
            // Rotation and other stream-wide facts travel with the stream.
            for (int s = 0; s < stream->nb_side_data; ++s) {
                const AVPacketSideData& side = stream->side_data[s];
                uint8_t* data = av_stream_new_side_data(copy, side.type, side.size);
                if (data != nullptr) {
                    std::copy_n(side.data, side.size, data);
                }
            }
            StreamPlan& plan = m_plans[i];
            plan.outIndex = copy->index;
            plan.video = type == AVMEDIA_TYPE_VIDEO;
            plan.inTimeBase = stream->time_base;
            plan.shift = av_rescale_q(m_startUs, av::kMicrosecondTimeBase, stream->time_base);
            plan.end = av_rescale_q((m_endMs - m_startMs) * kMicrosecondsPerMs, av::kMicrosecondTimeBase,
                                    stream->time_base);
            // The first copied video decides where the seek lands; further video streams begin at
            // their own next key frame.
            if (plan.video && m_primaryVideo < 0) {
                m_primaryVideo = static_cast<int>(i);
            }
        }
        if (out->nb_streams == 0) {
            return failure(u"The film file has no video or audio to copy"_s);
        }
        av_dict_copy(&out->metadata, in->metadata, 0);
        return MediaDone{};
    }

    MediaResult<MediaDone> openOutput(const QString& outputPath)
    {
        AVFormatContext* out = m_output.get();
        const QByteArray url = "file:" + QFile::encodeName(outputPath);
        const int opened = avio_open(&out->pb, url.constData(), AVIO_FLAG_WRITE);
        if (opened < 0) {
            return failure(u"Can't write the clip: "_s + av::errorText(opened));
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int written = avformat_write_header(out, &options);
        av_dict_free(&options);
        if (written < 0) {
            return failure(u"Can't write the clip: "_s + av::errorText(written));
        }
        return MediaDone{};
    }

    // Positions the input so that the primary video starts with its key frame at or before the
    // start; answers the packets read while checking that. The demuxers' own seek may land on a key
    // frame whose decoding time is before the start but whose presentation time is after it, so a
    // landing past the start is retried further back.
    std::vector<av::PacketPtr> seekToKeyFrame()
    {
        AVFormatContext* in = m_input.context();
        std::vector<av::PacketPtr> lead;
        // A cut from the film's beginning needs no seek. Without video there is no key frame to
        // check, so one plain seek does.
        if (m_startUs <= m_fileStartUs || m_primaryVideo < 0) {
            if (m_startUs > m_fileStartUs) {
                avformat_seek_file(in, -1, INT64_MIN, m_startUs, m_startUs, 0);
            }
            return lead;
        }
        const AVRational videoTimeBase = in->streams[m_primaryVideo]->time_base;
        for (const int64_t backoff : kSeekBackoffSeconds) {
            // Packets from the previous attempt would otherwise appear twice, since the next seek
            // aims further back and reads them again.
            lead.clear();
            // With a film that begins at 0 and a start of 10 s, the targets are 10, 9, 8, 6 and 2
            // s, and then 0 instead of -6.
            const int64_t target = std::max(m_fileStartUs, m_startUs - backoff * AV_TIME_BASE);
            if (avformat_seek_file(in, -1, INT64_MIN, target, target, 0) < 0
                && av_seek_frame(in, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
                return lead; // not seekable: read on from where the input stands
            }
            std::optional<int64_t> keyFrameUs;
            while (static_cast<int>(lead.size()) < kMaxLeadPackets) {
                av::PacketPtr packet(av_packet_alloc());
                if (!packet || av_read_frame(in, packet.get()) < 0) {
                    break;
                }
                const bool isKey = packet->stream_index == m_primaryVideo && (packet->flags & AV_PKT_FLAG_KEY) != 0;
                const int64_t pts = presentationTime(packet.get());
                lead.push_back(std::move(packet));
                if (isKey && pts != AV_NOPTS_VALUE) {
                    keyFrameUs = av_rescale_q(pts, videoTimeBase, av::kMicrosecondTimeBase);
                    break;
                }
            }
            // Settles for this landing when the key frame is early enough, when none turned up, or
            // when the target can't go back further.
            if (!keyFrameUs || *keyFrameUs <= m_startUs || target <= m_fileStartUs) {
                return lead;
            }
        }
        return lead;
    }

    bool allDone() const
    {
        return std::all_of(m_plans.begin(), m_plans.end(),
                           [](const StreamPlan& plan) { return plan.outIndex < 0 || plan.done; });
    }

    MediaResult<MediaDone> take(av::PacketPtr packet)
    {
        // Some demuxers add streams while reading; m_plans was sized before that, so packets of
        // such streams have no plan.
        if (packet->stream_index < 0 || packet->stream_index >= static_cast<int>(m_plans.size())) {
            return MediaDone{};
        }
        StreamPlan& plan = m_plans[static_cast<size_t>(packet->stream_index)];
        if (plan.outIndex < 0 || plan.done) {
            return MediaDone{};
        }
        const int64_t pts = presentationTime(packet.get());
        if (pts == AV_NOPTS_VALUE) {
            return MediaDone{}; // a packet that can't be placed in time
        }
        if (plan.video && !plan.started) {
            if ((packet->flags & AV_PKT_FLAG_KEY) == 0) {
                return MediaDone{}; // a stream begins with a key frame
            }
            plan.started = true;
        }
        const int64_t relativePts = pts - plan.shift;
        if (!plan.video) {
            // Audio isn't reordered, so the first packet at or past the end finishes the stream.
            if (relativePts >= plan.end) {
                plan.done = true;
                return MediaDone{};
            }
            return write(plan, std::move(packet));
        }
        // Once decoding times reach the end, every later frame is shown after it too.
        if (packet->dts != AV_NOPTS_VALUE && packet->dts - plan.shift >= plan.end) {
            plan.done = true;
            plan.held.clear();
            return MediaDone{};
        }
        // With an end of 270000, a P frame at 276000 is held; if a B frame at 264000 follows, the
        // held frame is written first, which keeps decoding order. If no earlier-shown frame
        // follows, it is dropped.
        if (relativePts >= plan.end) {
            plan.held.push_back(std::move(packet));
            // The seventeenth frame held in a row, with none shown before the end in between,
            // finishes the stream.
            if (static_cast<int>(plan.held.size()) > ClipRemuxer::kMaxReorderFrames) {
                plan.done = true;
                plan.held.clear();
            }
            return MediaDone{};
        }
        while (!plan.held.empty()) {
            av::PacketPtr reference = std::move(plan.held.front());
            plan.held.pop_front();
            if (auto written = write(plan, std::move(reference)); !written) {
                return written;
            }
        }
        return write(plan, std::move(packet));
    }

    MediaResult<MediaDone> write(StreamPlan& plan, av::PacketPtr packet)
    {
        // Packets wholly before the start are only there to be decoded, and frames shown at or after
        // the end only to decode earlier ones: the edit list hides both.
        const int64_t relativePts = presentationTime(packet.get()) - plan.shift;
        // A missing duration counts as 1, so that a frame exactly at the start is shown. A packet
        // at -3000 lasting 3000 ends at 0 and isn't.
        if (relativePts < plan.end && relativePts + std::max<int64_t>(packet->duration, 1) > 0) {
            ++m_packetsShown;
            if (packet->duration <= 0) {
                plan.shownEndKnown = false;
            }
            // Frames arrive in decoding order, so the latest end is kept, capped at the clip's:
            // 267000 + 6000 counts as 270000.
            plan.shownEnd = std::max(plan.shownEnd, std::min(relativePts + packet->duration, plan.end));
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts -= plan.shift;
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts -= plan.shift;
        }
        packet->stream_index = plan.outIndex;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), plan.inTimeBase, m_output->streams[plan.outIndex]->time_base);
        // Takes over the packet's data and may queue it to interleave the streams by decoding
        // time; only the emptied packet is left to free here.
        const int written = av_interleaved_write_frame(m_output.get(), packet.get());
        if (written < 0) {
            return failure(u"Can't write the clip: "_s + av::errorText(written));
        }
        return MediaDone{};
    }

    MediaInput& m_input;
    const int64_t m_startMs;
    const int64_t m_endMs;
    int64_t m_startUs = 0;
    int64_t m_fileStartUs = 0;
    int m_primaryVideo = -1;
    std::vector<StreamPlan> m_plans;
    av::OutputFormatPtr m_output;
    int64_t m_packetsShown = 0;
};

} // namespace

MediaResult<MediaDone> ClipRemuxer::remux(const QString& sourcePath, int64_t startMs, int64_t endMs,
                                          const QString& outputPath, const std::atomic<bool>* cancelled)
{
    // The clamp keeps the later change to microseconds within 64 bits, as the limit becomes 10^15.
    // A start of -500 becomes 0, and an empty or reversed range fails before the source is opened.
    startMs = std::clamp<int64_t>(startMs, 0, kMaxTimeMs);
    endMs = std::clamp<int64_t>(endMs, 0, kMaxTimeMs);
    if (startMs >= endMs) {
        return MediaResult<MediaDone>::failure(u"The time range holds nothing of the film"_s);
    }
    auto opened = MediaInput::open(sourcePath, cancelled);
    if (!opened) {
        return MediaResult<MediaDone>::failure(opened.error());
    }
    std::unique_ptr<MediaInput> input = std::move(opened).value();
    return Remux(*input, startMs, endMs).run(outputPath);
}

} // namespace host
