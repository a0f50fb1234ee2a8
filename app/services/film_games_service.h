#pragma once

#include <app/models/film/film_video.h>
#include <app/models/film/game.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>
#include <app/services/film_upload_backend.h>

#include <platform/documents/document_store.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace platform {
class AuthBackend;
class CloudApp;
class FunctionsBackend;
class Query;
class Transaction;
} // namespace platform

// The film room's games and videos: the signed-in user's own film team, a team's games, its
// videos and their links to games, and the cloud functions of the upload path (it is the upload
// queue's FilmUploadBackend). It holds the document store, the authentication and the functions
// client of one cloud app and nothing else, so edits go straight to the database and come back to
// every open screen through the live streams.
//
// Rules every operation keeps:
// - Every time it writes is the database's server time; nothing comes from the local clock.
// - ensureFilmTeam needs a signed-in user (see there); every other operation writes as whoever is
//   signed in and the backend's access rules decide (a refusal fails with "permission-denied").
// - Names typed by users (game fields, video titles) are trimmed before they are written.
// - Batches hold at most 400 writes; larger inputs run in consecutive batches, one after another,
//   each all or nothing.
// - No query sets a limit. Streams deliver a whole new value per database snapshot.
// - Failures reach the caller as FilmServiceException (streams: their error handler) unless an
//   operation says otherwise.
class FilmGamesService : public FilmUploadBackend {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    explicit FilmGamesService(platform::CloudApp& app);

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
    // stay. Clips go in batches of 400, the game with the last of them, so a game with more clips
    // than one batch holds is deleted whole; a failure leaves the game (and the clips not yet
    // deleted) for another try.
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

    // ---- Upload functions ----
    // Cloud-function failures of both, and an answer that cannot be read, become
    // FilmUploadException (a FilmServiceException of kind Function).

    static constexpr std::chrono::milliseconds kReconcileTimeout{300'000};

    // The server makes the video document (and the take document of a take) and answers the
    // one-time upload address.
    QCoro::Task<FilmUploadTarget> createFilmUploadUrl(FilmUploadRequest request) override;
    // The server's report, unchanged ("teamAssets", "scanned", "ok", "recreate", "skipped",
    // "applied").
    QCoro::Task<QVariantMap> reconcileMuxAssets(QString teamId, bool dryRun, QStringList assetIds = {});

private:
    FilmSubscription _videosStream(const platform::Query& query, bool newestFirst, QObject* context,
                                   OnValue<QList<FilmVideo>> onValue, OnError onError);

    static QCoro::Task<QString> _ensureTeamIn(platform::Transaction& transaction, platform::DocumentStore store,
                                              QString uid, QString sport);

    platform::DocumentStore m_firestore;
    // Held weakly: an operation that outlives the backend finds nobody signed in.
    QPointer<const platform::AuthBackend> m_auth;
    platform::FunctionsBackend* m_functions = nullptr;
};
