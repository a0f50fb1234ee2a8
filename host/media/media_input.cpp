/*
 * Opens a film file for FFmpeg's demuxer and feeds it through callbacks that watch a cancel flag
 * and a byte budget. open() resolves and checks the path, sets the budget from the file's size and
 * hands the object itself to FFmpeg as the opaque pointer. From then on readPacket, seek and
 * interrupted run inside FFmpeg's calls, both in open() and in findStreamInfo(). They share the
 * position, the byte count and the exhausted mark, and readFailure picks its message from that
 * mark and the cancel flag.
 */
#include "media_input.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace host {
namespace {

constexpr int kIoBufferBytes = 256 * 1024;

// Nested opens (playlists, data references, image sequences) could reach files and devices that
// were never checked, so every one of them is refused.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

MediaInput::~MediaInput()
{
    // The demuxer reads through m_io, and m_io reads through m_fd, so they are released in that
    // order.
    m_format.reset();
    m_io.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool MediaInput::isCancelled() const
{
    return m_cancelled != nullptr && m_cancelled->load(std::memory_order_relaxed);
}

QString MediaInput::readFailure(int code) const
{
    // Cancelling and a spent budget both surface as some FFmpeg error code, so they are tested
    // before the code is turned into text; cancelling wins when both hold.
    if (isCancelled()) {
        return u"The work was cancelled"_s;
    }
    if (m_budgetExhausted) {
        return u"Can't read the film file: it looks damaged"_s;
    }
    return u"Can't read the film file: "_s + av::errorText(code);
}

MediaResult<std::unique_ptr<MediaInput>> MediaInput::open(const QString& path, const std::atomic<bool>* cancelled)
{
    using Result = MediaResult<std::unique_ptr<MediaInput>>;
    if (path.isEmpty()) {
        return Result::failure(u"No film file was given"_s);
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        return Result::failure(u"Can't find the film file "_s + path);
    }

    std::unique_ptr<MediaInput> input(new MediaInput);
    input->m_cancelled = cancelled;
    input->m_canonicalPath = canonical;
    // O_NONBLOCK keeps a FIFO from blocking the open; the descriptor is checked before any read.
    input->m_fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (input->m_fd < 0) {
        return Result::failure(u"Can't read the film file "_s + path + u": "_s + systemError(errno));
    }
    struct stat status {};
    if (::fstat(input->m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return Result::failure(path + u" is not a regular file"_s);
    }
    const int flags = ::fcntl(input->m_fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(input->m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    input->m_sizeBytes = status.st_size;
    // A 10 MiB file may be read for 16 * 10 + 256 = 416 MiB in total, repeated reads after seeks
    // included.
    input->m_readBudget = kReadBudgetFactor * input->m_sizeBytes + kReadBudgetSlackBytes;

    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        return Result::failure(u"Can't read the film file: out of memory"_s);
    }
    // FFmpeg keeps input.get() for later callbacks; it stays valid because moving the unique_ptr
    // to the caller does not move the object. The context takes over the buffer only on success,
    // hence the av_free below.
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, 0, input.get(), &MediaInput::readPacket, nullptr,
                                         &MediaInput::seek);
    if (io == nullptr) {
        av_free(buffer);
        return Result::failure(u"Can't read the film file: out of memory"_s);
    }
    input->m_io.reset(io);

    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return Result::failure(u"Can't read the film file: out of memory"_s);
    }
    // The context must be in place before avformat_open_input, which would otherwise open the path
    // by itself and go around the checked descriptor and the budget.
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->max_streams = kMaxStreams;
    format->probesize = kProbeSizeBytes;
    format->format_probesize = 1 << 20;
    format->max_analyze_duration = kAnalyzeDurationUs;
    format->interrupt_callback = {&MediaInput::interrupted, input.get()};
    format->io_open = &refuseNestedOpen;

    // On failure avformat_open_input frees the context itself.
    const QByteArray url = QFile::encodeName(canonical);
    const int opened = avformat_open_input(&format, url.constData(), nullptr, nullptr);
    if (opened < 0) {
        return Result::failure(input->readFailure(opened));
    }
    input->m_format.reset(format);
    return Result(std::move(input));
}

MediaResult<MediaDone> MediaInput::findStreamInfo()
{
    const int found = avformat_find_stream_info(m_format.get(), nullptr);
    if (found < 0) {
        return MediaResult<MediaDone>::failure(readFailure(found));
    }
    return MediaDone{};
}

int MediaInput::readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<MediaInput*>(opaque);
    if (self->isCancelled()) {
        return AVERROR_EXIT;
    }
    if (self->m_bytesRead >= self->m_readBudget) {
        self->m_budgetExhausted = true;
        return AVERROR_INVALIDDATA;
    }
    // The last read is cut to what the budget has left: with 100 bytes left, a request for 256 KiB
    // reads at most 100, and once they are used up the next call fails.
    const int64_t allowed = std::min<int64_t>(size, self->m_readBudget - self->m_bytesRead);
    ssize_t got = 0;
    do {
        got = ::pread(self->m_fd, buffer, static_cast<size_t>(allowed), self->m_position);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return AVERROR(errno);
    }
    // FFmpeg expects AVERROR_EOF at the end of the data, not a count of 0.
    if (got == 0) {
        return AVERROR_EOF;
    }
    self->m_position += got;
    self->m_bytesRead += got;
    return static_cast<int>(got);
}

int64_t MediaInput::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<MediaInput*>(opaque);
    int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    // FFmpeg asks for the size this way; the position must not change.
    case AVSEEK_SIZE:
        return self->m_sizeBytes;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = self->m_position + offset;
        break;
    case SEEK_END:
        target = self->m_sizeBytes + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0) {
        return AVERROR(EINVAL);
    }
    self->m_position = target;
    return target;
}

int MediaInput::interrupted(void* opaque)
{
    const auto* self = static_cast<const MediaInput*>(opaque);
    // Once the budget is spent this stays 1, so FFmpeg's loops stop as well instead of retrying
    // failed reads.
    return self->isCancelled() || self->m_budgetExhausted ? 1 : 0;
}

} // namespace host
