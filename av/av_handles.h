#pragma once

// Owning handles of FFmpeg objects, shared by the video service and the host: each handle is
// wrapped the moment it exists, so no early return can leak it.

#include <QFile>
#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace av {

// FFmpeg's time base of microseconds (AV_TIME_BASE_Q), which its header spells as a C compound
// literal that C++ does not have.
inline constexpr AVRational kMicrosecondTimeBase{1, AV_TIME_BASE};

struct InputFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An output context; closes the file it opened itself (not one a muxer that writes its own files
// keeps, nor I/O the caller supplied) and frees it.
struct OutputFormatCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0
            && (context->flags & AVFMT_FLAG_CUSTOM_IO) == 0) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
// A custom I/O context together with its buffer (which FFmpeg may have replaced).
struct IoContextCloser {
    void operator()(AVIOContext* context) const
    {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
struct CodecContextCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResampleCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AudioFifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatCloser>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatCloser>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleCloser>;
using ResamplePtr = std::unique_ptr<SwrContext, ResampleCloser>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoCloser>;

// An option dictionary handed to FFmpeg calls that consume some of its entries; freed with the
// owner whatever FFmpeg left in it.
class Dictionary {
public:
    Dictionary() = default;
    ~Dictionary() { av_dict_free(&m_dictionary); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    void set(const char* key, const char* value) { av_dict_set(&m_dictionary, key, value, 0); }
    void set(const char* key, const QString& value) { set(key, value.toUtf8().constData()); }
    AVDictionary** address() { return &m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

// Opens the local file at `path` for reading, allowing only the container formats listed in
// `formats` (comma-separated) and no protocol but plain files; nothing, with FFmpeg's code in
// `status`, when that fails.
inline InputFormatPtr openLocalInput(const QString& path, const char* formats, int* status)
{
    Dictionary options;
    options.set("format_whitelist", formats);
    options.set("protocol_whitelist", "file");
    AVFormatContext* context = nullptr;
    // On failure avformat_open_input frees what it allocated.
    *status = avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, options.address());
    return InputFormatPtr(*status < 0 ? nullptr : context);
}

// FFmpeg's text for an error code.
inline QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace av
