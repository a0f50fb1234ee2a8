#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/film/game_clip_counts.h>
#include <app/models/film/playlist.h>
#include <app/models/film/playlist_item.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <platform/documents/document_store.h>

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class CloudApp;
class DocumentReference;
class Transaction;
} // namespace platform

// A team's clips (the plays cut from its games, kept under each game) and its playlists of clips.
// It holds the document store of one cloud app and nothing else, so edits go straight to the
// database and come back to every open screen through the live streams.
//
// Rules every operation keeps:
// - Every time it writes is the database's server time; nothing comes from the local clock.
// - Every operation writes as whoever is signed in and the backend's access rules decide (a
//   refusal fails with "permission-denied").
// - Names typed by users (playlist names) are trimmed before they are written.
// - No query sets a limit. Streams deliver a whole new value per database snapshot.
// - Failures reach the caller as FilmServiceException (streams: their error handler).
class FilmClipsService {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    explicit FilmClipsService(platform::CloudApp& app);

    // ---- Clips ----

    // By play number.
    FilmSubscription cloudClipsForGame(QString teamId, QString gameId, QObject* context,
                                       OnValue<QList<CloudClip>> onValue, OnError onError = {});
    QCoro::Task<QList<CloudClip>> cloudClipsForPlay(QString teamId, QString playId);
    // Every clip of the team, newest first.
    QCoro::Task<QList<CloudClip>> filterClips(QString teamId);
    // The team's clips that show the play, newest first (filterClips narrowed to one play).
    QCoro::Task<QList<CloudClip>> filterClipsOfPlay(QString teamId, QString playId);
    // How many clips of each game show each play, as the server keeps them (games without such
    // clips are left out), read once.
    QCoro::Task<QList<GameClipCounts>> clipCountsByGame(QString teamId);
    QCoro::Task<std::optional<CloudClip>> getCloudClip(QString teamId, QString gameId, QString clipId);
    // Every item's clip, read all at once; missing clips left out; one failed read fails the call.
    QCoro::Task<QList<CloudClip>> getPlaylistClips(QString teamId, Playlist playlist);

    // ---- Playlists ----

    // Newest first, only those of `mode`.
    FilmSubscription playlistsStream(QString teamId, QString mode, QObject* context, OnValue<QList<Playlist>> onValue,
                                     OnError onError = {});
    QCoro::Task<QString> createPlaylist(QString teamId, QString name, QString mode);
    QCoro::Task<void> addClipToPlaylist(QString teamId, QString playlistId, PlaylistItem item);
    QCoro::Task<void> setPlaylistItems(QString teamId, QString playlistId, QList<PlaylistItem> items);
    // Saves a reel screen's order in one transaction on the stored list (mergedReelItems): the
    // screen's items still stored, in its order, then stored items the screen never knew (`known`);
    // answers the list written. A reel that is gone fails "not-found" and nothing is written.
    QCoro::Task<QList<PlaylistItem>> savePlaylistOrder(QString teamId, QString playlistId,
                                                       QList<PlaylistItem> screenItems, QList<PlaylistItem> known);
    QCoro::Task<void> deletePlaylist(QString teamId, QString playlistId);

private:
    static QCoro::Task<QList<PlaylistItem>> _savePlaylistOrderIn(platform::Transaction& transaction,
                                                                 platform::DocumentReference playlist,
                                                                 QList<PlaylistItem> screenItems,
                                                                 QList<PlaylistItem> known);

    platform::DocumentStore m_firestore;
};
