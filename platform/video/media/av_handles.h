#pragma once

// Owning handles of the FFmpeg objects the video service uses: each handle is wrapped the moment
// it exists, so no early return can leak it.

#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace platform {

struct AvInputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An output context; closes its file and frees it.
struct AvOutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct AvCodecContextCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AvFrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputCloser>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputCloser>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextCloser>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameCloser>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketCloser>;
using SwsPtr = std::unique_ptr<SwsContext, SwsCloser>;

// An option dictionary handed to FFmpeg calls that consume some of its entries; freed with the
// owner whatever FFmpeg left in it.
class AvDictionary {
public:
    AvDictionary() = default;
    ~AvDictionary() { av_dict_free(&m_dictionary); }
    AvDictionary(const AvDictionary&) = delete;
    AvDictionary& operator=(const AvDictionary&) = delete;

    void set(const char* key, const char* value) { av_dict_set(&m_dictionary, key, value, 0); }
    void set(const char* key, const QString& value) { set(key, value.toUtf8().constData()); }
    AVDictionary** address() { return &m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

// FFmpeg's text for an error code.
inline QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace platform
