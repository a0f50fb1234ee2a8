/*
 * Chooses the jobs to show in one place and derives each row's texts, colour and bar from the job.
 * The job's state decides first; the status of the take or film matters only once the upload is
 * done, as sending the bytes and processing them are separate steps. statusLine and tone must
 * therefore be given the same statuses, or a row's text and colour could disagree.
 */
#include "upload_rows.h"

#include <app/models/film/format_bytes.h>

using namespace Qt::StringLiterals;

namespace upload_rows {

QList<UploadJob> jobsFor(const QList<UploadJob>& jobs, const std::optional<QString>& gameId,
                         const std::optional<QString>& tapeId)
{
    QList<UploadJob> kept;
    for (const UploadJob& job : jobs) {
        // A tape takes precedence: gameId is then ignored. Without a tape, a missing gameId keeps
        // the jobs of all games, while one that is present but empty keeps only jobs whose gameId
        // is empty.
        if (tapeId) {
            if (job.tapeId == tapeId) {
                kept.append(job);
            }
        } else if (!job.takeId && (!gameId || job.gameId == *gameId)) {
            kept.append(job);
        }
    }
    return kept;
}

namespace {

bool isTake(const UploadJob& job)
{
    // Either id is enough here, whereas jobsFor, statusLine and tone look at takeId alone.
    return job.takeId.has_value() || job.tapeId.has_value();
}

} // namespace

QString title(const UploadJob& job)
{
    if (isTake(job)) {
        return job.gameTitle.isEmpty() ? u"Take"_s : job.gameTitle;
    }
    return (job.gameTitle.isEmpty() ? u"Game film"_s : job.gameTitle) + u" · "_s + job.fileName;
}

QString uploadName(const UploadJob& job, const QString& name)
{
    return isTake(job) ? name : job.fileName;
}

QString statusLine(const UploadJob& job, const std::optional<QString>& takeStatus,
                   std::optional<FilmVideoStatus> videoStatus)
{
    switch (job.state) {
    case UploadJobState::queued:
        return u"Starting…"_s;
    case UploadJobState::uploading:
        return u"Uploading · "_s + formatBytes(job.bytesSent) + u" of "_s + formatBytes(job.sizeBytes);
    case UploadJobState::paused:
        return u"Paused at "_s + formatBytes(job.bytesSent);
    case UploadJobState::failed:
        // An error that is present but empty falls back to the general text, so the line never
        // starts with the separator.
        return (job.error && !job.error->isEmpty() ? *job.error : u"Upload failed"_s) + u" · resumes from "_s
               + formatBytes(job.bytesSent);
    case UploadJobState::done:
        // An empty status equals no text, so an unknown status falls through to the processing
        // line at the end.
        if (job.takeId && takeStatus == u"ready"_s) {
            return QString::fromUtf16(kTakeReady);
        }
        if (job.takeId && takeStatus == u"failed"_s) {
            return QString::fromUtf16(kTakeFailed);
        }
        if (!job.takeId && videoStatus == FilmVideoStatus::ready) {
            return QString::fromUtf16(kFilmReady);
        }
        if (!job.takeId && videoStatus == FilmVideoStatus::errored) {
            return QString::fromUtf16(kFilmFailed);
        }
        return job.takeId ? u"Uploaded — the video service is processing the take"_s
                          : u"Uploaded — the video service is processing the game"_s;
    }
    return {};
}

Tone tone(const UploadJob& job, const std::optional<QString>& takeStatus, std::optional<FilmVideoStatus> videoStatus)
{
    switch (job.state) {
    case UploadJobState::paused:
        return Tone::paused;
    case UploadJobState::failed:
        return Tone::failed;
    case UploadJobState::done:
        // Only the status that fits the job's kind is consulted, so a video status passed along
        // with a take has no effect.
        if (job.takeId ? takeStatus == u"failed"_s : videoStatus == FilmVideoStatus::errored) {
            return Tone::failed;
        }
        return Tone::done;
    case UploadJobState::queued:
    case UploadJobState::uploading:
        break;
    }
    return Tone::active;
}

double barValue(const UploadJob& job)
{
    // Done fills the bar whatever bytesSent says, for instance when the last count was never
    // stored or the size is 0.
    return job.state == UploadJobState::done ? 1.0 : job.fraction();
}

QString cancelMessage(const UploadJob& job, const QString& name)
{
    return u"Stop uploading "_s + uploadName(job, name) + u"? "_s + formatBytes(job.bytesSent)
           + u" already sent will be discarded."_s;
}

} // namespace upload_rows
