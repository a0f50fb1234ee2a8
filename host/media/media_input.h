#pragma once

#include <av/av_handles.h>
#include <host/media/media_result.h>

#include <QString>

#include <atomic>
#include <memory>

namespace host {

// A media file opened for reading with limits that keep a damaged or crafted file from hanging or
// exhausting the host.
//
// Only a readable regular file is opened (symbolic links resolved first; directories, devices and
// FIFOs are refused), through the descriptor that was checked, so the file cannot be swapped
// between the check and the read. The demuxer reads through a custom I/O context that counts every
// byte: probing is capped at kProbeSizeBytes and kAnalyzeDurationUs, streams at kMaxStreams, and all
// reading at a budget of kReadBudgetFactor times the file's size plus kReadBudgetSlackBytes, after
// which reads fail. The demuxer may not open any other file or address (playlists, data
// references). A set cancellation flag stops any read at once.
class MediaInput {
public:
    static constexpr int64_t kProbeSizeBytes = 5'000'000;
    static constexpr int64_t kAnalyzeDurationUs = 5'000'000;
    static constexpr int kMaxStreams = 64;
    static constexpr int64_t kReadBudgetFactor = 16;
    static constexpr int64_t kReadBudgetSlackBytes = 256ll * 1024 * 1024;

    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens the file and reads its header. cancelled may be null.
    static MediaResult<std::unique_ptr<MediaInput>> open(const QString& path, const std::atomic<bool>* cancelled);

    // Reads ahead to fill in what the header leaves out (frame rates, codec details), within the caps.
    MediaResult<MediaDone> findStreamInfo();

    AVFormatContext* context() const { return m_format.get(); }
    const QString& canonicalPath() const { return m_canonicalPath; }
    int64_t fileSizeBytes() const { return m_sizeBytes; }
    int64_t bytesRead() const { return m_bytesRead; }
    // True when the last failure came from the read budget rather than the file's contents.
    bool budgetExhausted() const { return m_budgetExhausted; }
    bool isCancelled() const;

    // The message for a failed read of this file's contents.
    QString readFailure(int code) const;

private:
    MediaInput() = default;

    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    static int interrupted(void* opaque);

    int m_fd = -1;
    QString m_canonicalPath;
    int64_t m_sizeBytes = 0;
    int64_t m_position = 0;
    int64_t m_bytesRead = 0;
    int64_t m_readBudget = 0;
    bool m_budgetExhausted = false;
    const std::atomic<bool>* m_cancelled = nullptr;
    av::IoContextPtr m_io;
    av::InputFormatPtr m_format;
};

} // namespace host
