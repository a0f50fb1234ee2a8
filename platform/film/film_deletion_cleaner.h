#pragma once

#include <platform/documents/document_triggers.h>

#include <QList>
#include <QString>

#include <functional>

namespace platform {

class DocumentEngine;

// What the backend does after film documents are deleted, whoever deleted them:
//
// - A deleted video (teams/{teamId}/videos/{videoId}):
//   - gives back to the team's storage ledger (filmTeams/{teamId}) the seconds that its
//     processing counted: only a video that turned "ready" was counted, with `storageSeconds`
//     (the exact length added), else its whole-second `durationSeconds`. The return is recorded
//     in filmTeams/{teamId}/returnedVideos/{videoId} in the same commit, so a deletion that is
//     handled again returns nothing more; the ledger never goes below 0. A missing ledger, or a
//     ready video without a usable length, is logged and leaves the ledger as it is.
//   - is recorded as deleted at filmTeams/{teamId}/deletedVideos/{videoId} (deletedVideoPath), so
//     that media the video service makes or keeps for it afterwards (an upload or processing still
//     running at the deletion, or a deletion made while the video service was not open) are
//     removed too, while media whose video document was merely lost stay for recovery;
//   - has its media removed from the video service's store (through `removeMedia`, which must
//     not wait: it runs on the database's thread);
//   - takes its take documents with it (filmTapeTakes whose `videoId` is the video, of its team).
// - A deleted game (teams/{teamId}/games/{gameId}) leaves the videos of its team: each video
//   naming it loses it from `gameIds`; one whose `gameId` is that game gets the first id left in
//   `gameIds`, or none. Videos of other teams are never read.
//
// A failure of a step is logged and does not stop the others.
class FilmDeletionCleaner {
public:
    // Removes what the video service holds of a team's video.
    using MediaRemover = std::function<void(const QString& teamId, const QString& videoId)>;

    static QString videosPattern();
    static QString gamesPattern();
    // Where the deletion of a team's video is recorded.
    static QString deletedVideoPath(const QString& teamId, const QString& videoId);

    // Makes `triggers` run the clean-up after video and game deletions.
    static void install(DocumentTriggers& triggers, MediaRemover removeMedia);

    static void videosChanged(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes,
                              const MediaRemover& removeMedia);
    static void gamesChanged(DocumentEngine& engine, const QList<DocumentTriggers::Change>& changes);
};

} // namespace platform
