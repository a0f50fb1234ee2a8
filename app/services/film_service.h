#pragma once

#include <app/models/film/annotation_stroke.h>
#include <app/models/film/cloud_clip.h>
#include <app/models/film/cut_plan.h>
#include <app/models/film/cut_watch_summary.h>
#include <app/models/film/film_annotation.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_storage_ledger.h>
#include <app/models/film/film_tag.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/film_video.h>
#include <app/models/film/game.h>
#include <app/models/film/game_watch_summary.h>
#include <app/models/film/playlist.h>
#include <app/models/film/playlist_item.h>
#include <app/models/film/tag_migration_result.h>
#include <app/models/film/tape_section.h>
#include <app/models/film/tapes_seen.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>
#include <app/services/film_upload_backend.h>

#include <platform/documents/document_store.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace platform {
class AuthService;
class CloudApp;
class CollectionReference;
class DocumentReference;
class Transaction;
} // namespace platform

// The film room's gateway to the cloud document database: teams' games, videos, cuts, film tags,
// drawings, tapes, takes, clips, playlists, watch summaries and storage ledgers. Screens make an
// instance each; it holds the handles of one cloud app (the default app unless one is given) and
// nothing else, so edits go straight to the database and come back to every open screen through
// the live streams.
//
// Rules every operation keeps:
// - Every time it writes is the database's server time; nothing comes from the local clock.
// - updateCut, commitCutPlan, revertCutPlan, createAnnotation, updateAnnotation and createTape
//   record their author: with nobody signed in they fail with the state error "not signed in"
//   before anything is read or written. syncDownTags and migrateLegacyTags return quietly when
//   signed out. Every other operation writes as whoever is signed in and the backend's access
//   rules decide (a refusal fails with "permission-denied").
// - Names typed by users (game fields, titles, notes, cut names, tag labels, playlist names) are
//   trimmed before they are written.
// - Batches hold at most kBatchLimit writes, id queries at most kIdQueryLimit ids and
//   array-contains-any queries at most kAnyQueryLimit values; larger inputs run in consecutive
//   chunks, one after another, each chunk all or nothing.
// - No query sets a limit. Streams deliver a whole new value per database snapshot.
// - Failures reach the caller as FilmServiceException (streams: their error handler) unless an
//   operation says it ignores them.
//
// Operations on own team, games, videos, cuts, tags and drawings are in film_service.cpp,
// film_service_videos.cpp, film_service_cuts.cpp and film_service_tags.cpp; tapes, takes, clips,
// playlists, watch summaries and storage in film_service_tapes.cpp and film_service_clips.cpp;
// playback tokens and the upload path's cloud functions in film_service_playback.cpp.
class FilmService : public FilmUploadBackend {
public:
    static constexpr int kBatchLimit = 400;
    static constexpr int kIdQueryLimit = 30;
    static constexpr int kAnyQueryLimit = 10;

    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    // The optional changes of updateCut; only what is set is written.
    struct CutUpdate {
        std::optional<double> startSec;
        std::optional<double> endSec;
        std::optional<QString> name;
        std::optional<QStringList> tags;
        std::optional<bool> deleted;
        std::optional<QString> side;
        // 1..4.
        std::optional<int> downPinned;
        // Writes side none (over a side given in the same call).
        bool clearSide = false;
        // Writes downPinned none (over a pin given in the same call).
        bool unpin = false;
    };

    explicit FilmService(platform::CloudApp& app);

    // ---- Own team ----

    // The signed-in user's own film team, made (named "My Team", with `sport`) in one
    // transaction when users/{uid} names none yet. Signed out: the state error
    // "ensureFilmTeam requires a signed-in user".
    QCoro::Task<QString> ensureFilmTeam(QString sport = QStringLiteral("flag"));

    // ---- Games ----

    QCoro::Task<QString> createGame(QString teamId, QString mode, QString opponent, QString season, QString week);
    // Newest first; with a mode, only the games of that mode.
    FilmSubscription gamesStream(QString teamId, std::optional<QString> mode, QObject* context,
                                 OnValue<QList<Game>> onValue, OnError onError = {});
    QCoro::Task<std::optional<Game>> getGame(QString teamId, QString gameId);
    QCoro::Task<void> setGameCurrentSide(QString teamId, QString gameId, std::optional<QString> side);
    QCoro::Task<void> setGameStickyTags(QString teamId, QString gameId, QStringList tags);
    // Deletes the game's clips and then the game; its videos, cuts, drawings and watch summaries
    // stay. Clips go in batches of kBatchLimit, the game with the last of them, so a game with
    // more clips than one batch holds is deleted whole; a failure leaves the game (and the clips
    // not yet deleted) for another try.
    QCoro::Task<void> deleteGame(QString teamId, QString gameId);

    // ---- Videos ----

    // Newest first (videos without createdAt are not listed).
    FilmSubscription videosStream(QString teamId, QObject* context, OnValue<QList<FilmVideo>> onValue,
                                  OnError onError = {});
    // Game videos, newest first (a video without createdAt counts as made at the epoch).
    FilmSubscription cloudGameAssetsStream(QString teamId, QObject* context, OnValue<QList<FilmVideo>> onValue,
                                           OnError onError = {});
    // Game videos waiting for review (they came through an upload link), newest first.
    FilmSubscription pendingLinkUploadsStream(QString teamId, QObject* context, OnValue<QList<FilmVideo>> onValue,
                                              OnError onError = {});
    // The game videos of a game, by `gameId` or in `gameIds`, oldest first; nothing arrives until
    // both of its queries have answered.
    FilmSubscription gameFilmStream(QString teamId, QString gameId, QObject* context,
                                    OnValue<QList<FilmVideo>> onValue, OnError onError = {});
    QCoro::Task<std::optional<FilmVideo>> firstReadyVideoForGame(QString teamId, QString gameId);
    // One read per distinct id, in turn; ids without a document are left out.
    QCoro::Task<QMap<QString, FilmVideo>> videosByIds(QString teamId, QStringList ids);
    QCoro::Task<void> renameVideo(QString teamId, QString videoId, QString title);
    QCoro::Task<void> deleteVideo(QString teamId, QString videoId) override;
    QCoro::Task<void> deleteVideoEverywhere(QString teamId, FilmVideo video);
    QCoro::Task<void> assignVideoToGame(QString teamId, QString videoId, QString gameId);
    QCoro::Task<void> linkVideoToGame(QString teamId, QString gameId, FilmVideo video);
    // Unlinks the video from the game, then deletes the game's cuts of that video. The clean-up's
    // failure does not fail the call; it is logged.
    QCoro::Task<void> unlinkVideoFromGame(QString teamId, QString gameId, FilmVideo video);

    // ---- Cuts ----

    // Ordered by sortCuts; deleted cuts included.
    FilmSubscription cutsStream(QString teamId, QString gameId, QObject* context, OnValue<QList<FilmCut>> onValue,
                                OnError onError = {});
    QCoro::Task<QList<FilmCut>> cutsForGame(QString teamId, QString gameId);
    // Every cut of the team, unsorted.
    FilmSubscription teamCutsStream(QString teamId, QObject* context, OnValue<QList<FilmCut>> onValue,
                                    OnError onError = {});
    // The cuts in the order of `ids` (missing ids skipped, an id given twice gives its cut twice).
    QCoro::Task<QList<FilmCut>> cutsByIds(QStringList ids);
    QCoro::Task<void> updateCut(QString cutId, CutUpdate update);
    // One batch: the split cut (if any) ends where the first new cut begins, and a cut per span.
    // Answers the new cut ids in span order.
    QCoro::Task<QStringList> commitCutPlan(QString teamId, QString gameId, QString videoId, CutPlan plan,
                                           QStringList tags, std::optional<QString> fillSide,
                                           std::optional<QString> splitSide);
    QCoro::Task<void> revertCutPlan(QStringList newCutIds, CutPlan plan);
    // Rewrites the derived down tags of the game's live cuts that are out of date; answers how
    // many cuts it rewrote (0 when signed out).
    QCoro::Task<qint64> syncDownTags(QString teamId, QString gameId);

    // ---- Film tags ----

    // By label.
    FilmSubscription filmTagsStream(QString teamId, QObject* context, OnValue<QList<FilmTag>> onValue,
                                    OnError onError = {});
    QCoro::Task<QString> addCustomTag(QString teamId, QString label);
    QCoro::Task<void> ensureSystemTags(QString teamId);
    // The team's one-time move from legacy tag documents onto the system tags; logs
    // "[FilmService] tag migration v1 team=T1 removed=[a, b] rewrote=3 plays". Later runs answer
    // "already migrated", signed out "not signed in", without writing.
    QCoro::Task<TagMigrationResult> migrateLegacyTags(QString teamId);

    // ---- Drawings ----

    // By timeSec.
    FilmSubscription annotationsStream(QString teamId, QString gameId, QObject* context,
                                       OnValue<QList<FilmAnnotation>> onValue, OnError onError = {});
    QCoro::Task<QList<FilmAnnotation>> annotationsForGame(QString teamId, QString gameId);
    QCoro::Task<QString> createAnnotation(QString teamId, QString gameId, QString videoId, std::optional<QString> cutId,
                                          double timeSec, QList<AnnotationStroke> strokes);
    QCoro::Task<void> updateAnnotation(QString annotationId, QList<AnnotationStroke> strokes);
    QCoro::Task<void> deleteAnnotation(QString annotationId);

    // ---- Tapes ----

    QCoro::Task<QString> createTape(QString teamId, QString title, QStringList cutIds = {},
                                    QString mode = QStringLiteral("cuts"));
    QCoro::Task<void> updateTape(QString tapeId, QString title, QString notes);
    QCoro::Task<void> setTapePublished(QString tapeId, bool published);
    QCoro::Task<void> updateTapeSections(QString tapeId, QList<TapeSection> sections);
    QCoro::Task<void> addCutsToTape(QString tapeId, QStringList cutIds);
    // In one transaction: the ids not yet on the tape go to the named section (the last one when
    // none is named or it is not there). A tape that does not exist fails with "not-found".
    QCoro::Task<void> addCutsToSection(QString tapeId, std::optional<QString> sectionId, QStringList cutIds);
    QCoro::Task<void> deleteTape(QString tapeId);
    // None while the tape does not exist.
    FilmSubscription tapeStream(QString tapeId, QObject* context, OnValue<std::optional<FilmTape>> onValue,
                                OnError onError = {});
    // Newest update first.
    FilmSubscription allTapesStream(QString teamId, QObject* context, OnValue<QList<FilmTape>> onValue,
                                    OnError onError = {});
    // Published tapes, newest publication first.
    FilmSubscription publishedTapesStream(QString teamId, QObject* context, OnValue<QList<FilmTape>> onValue,
                                          OnError onError = {});
    // The user's tape marks; signed out, one empty value and nothing more.
    FilmSubscription tapesSeenStream(QObject* context, OnValue<TapesSeen> onValue, OnError onError = {});
    // Signed out both do nothing.
    QCoro::Task<void> markTapeSeen(QString tapeId);
    QCoro::Task<void> dismissTapesBanner();

    // ---- Takes ----

    // By order, then createdAt.
    FilmSubscription takesStream(QString tapeId, QObject* context, OnValue<QList<FilmTapeTake>> onValue,
                                 OnError onError = {});
    QCoro::Task<QList<FilmTapeTake>> takesForTape(QString tapeId);
    // Deletes the take's video (when it has one) and the take; never fails (failures are ignored).
    QCoro::Task<void> deleteTake(FilmTapeTake take);

    // ---- Clips and playlists ----

    // By play number.
    FilmSubscription cloudClipsForGame(QString teamId, QString gameId, QObject* context,
                                       OnValue<QList<CloudClip>> onValue, OnError onError = {});
    QCoro::Task<QList<CloudClip>> cloudClipsForPlay(QString teamId, QString playId);
    // Every clip of the team, newest first.
    QCoro::Task<QList<CloudClip>> filterClips(QString teamId);
    QCoro::Task<std::optional<CloudClip>> getCloudClip(QString teamId, QString gameId, QString clipId);
    // Every item's clip, read all at once; missing clips left out; one failed read fails the call.
    QCoro::Task<QList<CloudClip>> getPlaylistClips(QString teamId, Playlist playlist);
    // Newest first, only those of `mode`.
    FilmSubscription playlistsStream(QString teamId, QString mode, QObject* context, OnValue<QList<Playlist>> onValue,
                                     OnError onError = {});
    QCoro::Task<QString> createPlaylist(QString teamId, QString name, QString mode);
    QCoro::Task<void> addClipToPlaylist(QString teamId, QString playlistId, PlaylistItem item);
    QCoro::Task<void> setPlaylistItems(QString teamId, QString playlistId, QList<PlaylistItem> items);
    QCoro::Task<void> deletePlaylist(QString teamId, QString playlistId);

    // ---- Watch summaries and storage ----

    // The empty summary while nobody has watched.
    FilmSubscription gameWatchSummaryStream(QString teamId, QString gameId, QObject* context,
                                            OnValue<GameWatchSummary> onValue, OnError onError = {});
    FilmSubscription tapeWatchSummaryStream(QString teamId, QString tapeId, QObject* context,
                                            OnValue<GameWatchSummary> onValue, OnError onError = {});
    // By cut id.
    FilmSubscription cutWatchSummariesStream(QString teamId, QString gameId, QObject* context,
                                             OnValue<QMap<QString, CutWatchSummary>> onValue, OnError onError = {});
    // 0 used of 72000 s while the team has no ledger.
    FilmSubscription storageLedgerStream(QString teamId, QObject* context, OnValue<FilmStorageLedger> onValue,
                                         OnError onError = {});

    // ---- Playback ----
    // Tokens of "getFilmPlaybackToken", cached per instance under "<clip id, else video id>:<type>
    // [:<seconds>]" until they near their end or the video service refuses them (see
    // FilmPlaybackService); failures of the function reach the caller unchanged.

    QCoro::Task<QString> getPlaybackToken(QString teamId, std::optional<QString> videoId = std::nullopt,
                                          std::optional<QString> gameId = std::nullopt,
                                          std::optional<QString> clipId = std::nullopt,
                                          std::optional<double> timeSec = std::nullopt,
                                          QString type = QStringLiteral("video"));
    // The video service refused `token` (403): it is never handed out again.
    void forgetPlaybackToken(const QString& token);
    // The HLS address of a video or clip: "<stream base><playbackId>.m3u8?token=<token>".
    QString playbackUrl(const QString& playbackId, const QString& token) const;
    // The frame at `timeSec`, to the millisecond; a video without a playback id fails with the
    // state error "video not ready".
    QCoro::Task<QString> frameThumbnailUrl(QString teamId, FilmVideo video, double timeSec);
    // The list still; none without a playback id or on any failure.
    QCoro::Task<std::optional<QString>> thumbnailUrl(QString teamId, FilmVideo video);
    QCoro::Task<std::optional<QString>> clipThumbnailUrl(CloudClip clip);

    // ---- Upload functions ----
    // Cloud-function failures of both become FilmUploadException; other failures pass through.

    static constexpr std::chrono::milliseconds kReconcileTimeout{300'000};

    // The server makes the video document (and the take document of a take) and answers the
    // one-time upload address.
    QCoro::Task<FilmUploadTarget> createFilmUploadUrl(FilmUploadRequest request) override;
    // The server's report, unchanged ("teamAssets", "scanned", "ok", "recreate", "skipped",
    // "applied").
    QCoro::Task<QVariantMap> reconcileMuxAssets(QString teamId, bool dryRun, QStringList assetIds = {});

private:
    std::optional<QString> _uid() const;
    QString _requireUid() const;

    platform::DocumentReference teamDoc(const QString& teamId) const;
    platform::CollectionReference videosRef(const QString& teamId) const;
    platform::DocumentReference videoDoc(const QString& teamId, const QString& videoId) const;
    platform::CollectionReference gamesRef(const QString& teamId) const;
    platform::CollectionReference cloudClipsRef(const QString& teamId, const QString& gameId) const;
    platform::CollectionReference playlistsRef(const QString& teamId) const;
    platform::CollectionReference filmTagsRef(const QString& teamId) const;
    platform::CollectionReference cutsRef() const;
    platform::CollectionReference tapesRef() const;
    platform::CollectionReference takesRef() const;
    platform::CollectionReference annotationsRef() const;
    platform::DocumentReference watchSummaryDoc(const QString& teamId, const QString& gameId) const;
    platform::DocumentReference filmTeamLedgerDoc(const QString& teamId) const;
    platform::DocumentReference userDoc(const QString& uid) const;

    platform::Query cutsOfGameQuery(const QString& teamId, const QString& gameId) const;
    platform::Query annotationsOfGameQuery(const QString& teamId, const QString& gameId) const;
    platform::Query takesOfTapeQuery(const QString& tapeId) const;
    FilmSubscription _videosStream(const platform::Query& query, bool newestFirst, QObject* context,
                                   OnValue<QList<FilmVideo>> onValue, OnError onError);
    FilmSubscription _summaryStream(const platform::DocumentReference& document, QObject* context,
                                    OnValue<GameWatchSummary> onValue, OnError onError);

    static QCoro::Task<QString> _ensureTeamIn(platform::Transaction& transaction, platform::DocumentStore store,
                                              QString uid, QString sport);
    static QCoro::Task<void> _addCutsIn(platform::Transaction& transaction, platform::DocumentReference tape,
                                        std::optional<QString> sectionId, QStringList cutIds);

    platform::CloudApp* m_app = nullptr;
    platform::DocumentStore m_firestore;
    FilmPlaybackService m_playback;
};
