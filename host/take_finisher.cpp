/*
 * Turns a written partial file into a finished take. finish() ends the writer, syncs and renames
 * its file, then reads the result back for the duration, size and time it answers with. It owns
 * the writer it is given and keeps no state between calls.
 */
#include "take_finisher.h"

#include <av/av_handles.h>
#include <host/media/take_writer.h>

#include <QFile>
#include <QVariantMap>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace host {
namespace {

// Puts the file's bytes on the disk before its name changes, so a crash can't leave an empty file
// under the final name.
void syncFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

double TakeFinisher::fileDurationSeconds(const QString& path)
{
    AVFormatContext* context = nullptr;
    // On failure FFmpeg frees the context itself, so the owning handle is made after this
    // succeeds.
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return 0;
    }
    const av::InputFormatPtr input(context);
    // Reading into the streams costs more, so it is done only when opening gave no duration.
    if (input->duration <= 0 && avformat_find_stream_info(context, nullptr) < 0) {
        return 0;
    }
    // AV_TIME_BASE is 1,000,000 units a second: 2,500,000 gives 2.5.
    return input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
}

engine::MethodOutcome TakeFinisher::finish(std::unique_ptr<TakeWriter> writer, const QString& finalPath,
                                           const QString& answeredPath)
{
    // These are copied out now because the writer is destroyed before the rename.
    const QString partial = writer->path();
    const int64_t firstNs = writer->firstFrameNs();
    const int64_t lastNs = writer->lastFrameNs();
    const MediaResult<MediaDone> finished = writer->finish();
    writer.reset();
    const QByteArray partialName = QFile::encodeName(partial);
    const QByteArray finalName = QFile::encodeName(finalPath);
    if (finished) {
        syncFile(partialName);
    }
    // The file of a failed writer is not renamed. A successful rename replaces an existing file in
    // one step; on failure both names are cleared.
    if (!finished || ::rename(partialName.constData(), finalName.constData()) != 0) {
        QFile::remove(partial);
        QFile::remove(finalPath);
        const QString message = finished ? QString() : finished.error();
        return engine::MethodOutcome::error(u"stop_failed"_s, message.isEmpty() ? u"Couldn't finish the take"_s : message);
    }

    double duration = fileDurationSeconds(finalPath);
    if (!(std::isfinite(duration) && duration > 0)) {
        // The fallback is the span between the first and the last frame: 1,000,000,000 to
        // 4,500,000,000 ns gives 3.5 seconds.
        duration = static_cast<double>(lastNs - firstNs) / 1e9;
    }
    qint64 sizeBytes = 0;
    qint64 modifiedMs = 0;
    struct stat status {};
    if (::stat(finalName.constData(), &status) == 0) {
        sizeBytes = status.st_size;
        // Whole milliseconds: 5 s and 250,000,000 ns give 5250.
        modifiedMs = static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
    }
    return engine::MethodOutcome::success(QVariantMap{
        {u"path"_s, answeredPath},
        {u"durationSec"_s, std::isfinite(duration) ? QVariant(std::max(duration, 0.0)) : QVariant(qint64(0))},
        {u"sizeBytes"_s, sizeBytes},
        {u"modifiedMs"_s, modifiedMs},
    });
}

} // namespace host
