#pragma once

#include <app/models/film/film_video.h>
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

// A game film's row: gameTitle (or "Game film") + " · " + fileName. A take's row: its title (the
// tape and the play it was recorded for), or "Take" without one; its file's name is the recorder's
// own and says nothing to the coach.
QString title(const UploadJob& job);
// What the cancel question calls the upload: a take by `name` (its row's title), game film by its
// file's name.
QString uploadName(const UploadJob& job, const QString& name);
// What a done take upload reads once the video service has finished with the take (the status of
// its take document: "ready" or "failed"); any other status, or none known, leaves it processing.
inline constexpr char16_t kTakeReady[] = u"Uploaded — the take is ready";
inline constexpr char16_t kTakeFailed[] = u"Uploaded — the video service couldn't process the take";

// What a done game upload reads once the video service has finished with its film (the status of
// its video document); any other status, or none known, leaves it processing.
inline constexpr char16_t kFilmReady[] = u"Uploaded — the film is ready";
inline constexpr char16_t kFilmFailed[] = u"Uploaded — the video service couldn't process the film";

// The small line under the bar, by state; a done take follows its take's status, and a done game
// upload its video's, when they are given.
QString statusLine(const UploadJob& job, const std::optional<QString>& takeStatus = std::nullopt,
                   std::optional<FilmVideoStatus> videoStatus = std::nullopt);
// A done take whose take failed, or a done game upload whose film errored, is a failure.
Tone tone(const UploadJob& job, const std::optional<QString>& takeStatus = std::nullopt,
          std::optional<FilmVideoStatus> videoStatus = std::nullopt);
// 1 once done, else the job's fraction.
double barValue(const UploadJob& job);
// The question before a cancel, naming the upload as uploadName does.
QString cancelMessage(const UploadJob& job, const QString& name);

} // namespace upload_rows
