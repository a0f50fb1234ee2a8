#pragma once

#include <app/models/film/upload_job.h>

#include <QList>
#include <QString>

#include <optional>

// What the upload progress rows show of the upload queue's jobs.
namespace upload_rows {

// The colour family of a row's bar: the theme's primary colour while starting or running, amber
// while paused, red after a failure, green once done.
enum class Tone { active, paused, failed, done };

// The jobs a place shows, in the queue's order: with a tape, the jobs of that tape (takes and
// any other); otherwise the jobs without a take, and with a game only that game's.
QList<UploadJob> jobsFor(const QList<UploadJob>& jobs, const std::optional<QString>& gameId,
                         const std::optional<QString>& tapeId);

// gameTitle (or "Game film") + " · " + fileName.
QString title(const UploadJob& job);
// The small line under the bar, by state.
QString statusLine(const UploadJob& job);
Tone tone(const UploadJob& job);
// 1 once done, else the job's fraction.
double barValue(const UploadJob& job);
// The question before a cancel.
QString cancelMessage(const UploadJob& job);

} // namespace upload_rows
