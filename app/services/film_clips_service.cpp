// FilmClipsService: a team's clips and its playlists.

#include "film_clips_service.h"

#include <app/models/film/reel_list.h>
#include <app/services/film_service_support.h>

#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/documents/query.h>
#include <platform/documents/transaction.h>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryDirection;
using platform::QueryOperator;

namespace {

// Clips with equal play numbers keep the order they came in, because the sort is stable; an
// unstable one could shuffle them between two reads of the same data.
QList<CloudClip> byPlayNumber(QList<CloudClip> clips)
{
    std::stable_sort(clips.begin(), clips.end(),
                     [](const CloudClip& a, const CloudClip& b) { return a.playNumber < b.playNumber; });
    return clips;
}

// The reader given to the live stream of a game's clips. A failed decode is returned as it is,
// before value() is touched, so sorting only ever sees a complete list.
DocumentReadResult<QList<CloudClip>> readClipsByPlayNumber(const QList<platform::DocumentSnapshot>& documents)
{
    DocumentReadResult<QList<CloudClip>> clips = readDocuments<CloudClip>(documents);
    if (!clips.ok()) {
        return clips;
    }
    return byPlayNumber(clips.value());
}

// Turns playlist items into the form stored in the "items" field, in the same order. Both writes
// that replace the whole list go through here; an empty list gives an empty array, not a null.
QVariantList itemMaps(const QList<PlaylistItem>& items)
{
    QVariantList maps;
    for (const PlaylistItem& item : items) {
        maps.append(item.toMap());
    }
    return maps;
}

} // namespace

FilmClipsService::FilmClipsService(platform::CloudApp& app) : m_firestore(app.firestore()) {}

// ---- Clips ----

FilmSubscription FilmClipsService::cloudClipsForGame(QString teamId, QString gameId, QObject* context,
                                                     OnValue<QList<CloudClip>> onValue, OnError onError)
{
    // The query carries no order of its own; readClipsByPlayNumber sorts each snapshot before
    // onValue gets it.
    return film_stream::listen<QList<CloudClip>>(cloudClipsRef(m_firestore, teamId, gameId), context,
                                                 &readClipsByPlayNumber, std::move(onValue), std::move(onError));
}

QCoro::Task<QList<CloudClip>> FilmClipsService::cloudClipsForPlay(QString teamId, QString playId)
{
    // A collection group query looks through the "clips" collections of all games at once, which
    // is why no game id is needed. The team filter is what keeps other teams' clips out.
    const platform::Query query = m_firestore.collectionGroup(u"clips"_s)
                                      .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                      .where(u"playId"_s, QueryOperator::Equal, playId);
    const platform::QuerySnapshot snapshot = co_await fromDatabase(query.get());
    // Sorted here by play number, as in the live stream; clips of different games that share a
    // number stay in the order the query gave them.
    co_return byPlayNumber(readAll<CloudClip>(snapshot.documents()));
}

// The database does the ordering by createdAt, and the list is handed on in that order without a
// second sort.
QCoro::Task<QList<CloudClip>> FilmClipsService::filterClips(QString teamId)
{
    const platform::Query query = m_firestore.collectionGroup(u"clips"_s)
                                      .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                      .orderBy(u"createdAt"_s, QueryDirection::Descending);
    const platform::QuerySnapshot snapshot = co_await fromDatabase(query.get());
    co_return readAll<CloudClip>(snapshot.documents());
}

QCoro::Task<QList<CloudClip>> FilmClipsService::filterClipsOfPlay(QString teamId, QString playId)
{
    const platform::Query query = m_firestore.collectionGroup(u"clips"_s)
                                      .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                      .where(u"playId"_s, QueryOperator::Equal, playId)
                                      .orderBy(u"createdAt"_s, QueryDirection::Descending);
    // Read once: a clip added later shows up only when the caller asks again.
    const platform::QuerySnapshot snapshot = co_await fromDatabase(query.get());
    co_return readAll<CloudClip>(snapshot.documents());
}

QCoro::Task<QList<GameClipCounts>> FilmClipsService::clipCountsByGame(QString teamId)
{
    // The counts are documents of their own under the team, so no clip has to be read to get them.
    const platform::CollectionReference counts = teamDoc(m_firestore, teamId).collection(u"clipCounts"_s);
    const platform::QuerySnapshot snapshot = co_await fromDatabase(counts.get());
    co_return readAll<GameClipCounts>(snapshot.documents());
}

// Tells two cases apart: a clip that doesn't exist gives nullopt, while one that exists but cannot
// be decoded fails the call. getPlaylistClips relies on this to leave out the first and report the
// second.
QCoro::Task<std::optional<CloudClip>> FilmClipsService::getCloudClip(QString teamId, QString gameId, QString clipId)
{
    const platform::DocumentReference clip = cloudClipsRef(m_firestore, teamId, gameId).doc(clipId);
    const platform::DocumentSnapshot snapshot = co_await fromDatabase(clip.get());
    if (!snapshot.exists()) {
        co_return std::nullopt;
    }
    co_return valueOf(readDocument<CloudClip>(snapshot));
}

QCoro::Task<QList<CloudClip>> FilmClipsService::getPlaylistClips(QString teamId, Playlist playlist)
{
    // Every read starts now; they are awaited together, and the first failure (in item order) is
    // the call's once all have ended.
    std::vector<QCoro::Task<std::optional<CloudClip>>> reads;
    // The number of reads is known, so the vector never has to move started tasks to a larger
    // block while it fills.
    reads.reserve(playlist.items.size());
    for (const PlaylistItem& item : std::as_const(playlist.items)) {
        reads.push_back(getCloudClip(teamId, item.gameId, item.clipId));
    }
    QList<CloudClip> clips;
    std::exception_ptr failure;
    // Awaiting in item order keeps the clips in playlist order whichever read ends first. Items A,
    // B, C with B missing give the clips of A and C; an item listed twice gives its clip twice.
    for (QCoro::Task<std::optional<CloudClip>>& read : reads) {
        try {
            const std::optional<CloudClip> clip = co_await std::move(read);
            if (clip) {
                clips.append(*clip);
            }
        } catch (...) {
            // Only the first exception is kept and the loop goes on, so no started read is left
            // unawaited when the call fails.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return clips;
}

// ---- Playlists ----

FilmSubscription FilmClipsService::playlistsStream(QString teamId, QString mode, QObject* context,
                                                   OnValue<QList<Playlist>> onValue, OnError onError)
{
    const platform::Query query = playlistsRef(m_firestore, teamId).orderBy(u"createdAt"_s, QueryDirection::Descending);
    // The mode is compared after decoding, as the query only orders. It is captured by value
    // because the stream calls this reader for later snapshots too, long after playlistsStream has
    // returned.
    auto read = [mode](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<Playlist>> {
        DocumentReadResult<QList<Playlist>> playlists = readDocuments<Playlist>(documents);
        // A failed decode goes out before the filter runs, whichever mode the playlists have.
        if (!playlists.ok()) {
            return playlists;
        }
        QList<Playlist> kept;
        for (const Playlist& playlist : playlists.value()) {
            // Filtering keeps the query's order, so the kept playlists are still newest first. If
            // none match, an empty list is delivered rather than an error.
            if (playlist.mode == mode) {
                kept.append(playlist);
            }
        }
        return kept;
    };
    return film_stream::listen<QList<Playlist>>(query, context, std::move(read), std::move(onValue),
                                                std::move(onError));
}

QCoro::Task<QString> FilmClipsService::createPlaylist(QString teamId, QString name, QString mode)
{
    // doc() without a name picks a new id before anything is written, which is how the id can be
    // returned without reading the playlist back.
    const platform::DocumentReference playlist = playlistsRef(m_firestore, teamId).doc();
    const QString trimmed = name.trimmed();
    QVariantMap fields;
    // "  Red zone " is stored as "Red zone", and a name of blanks only becomes "Untitled reel", so
    // a new playlist always has a visible name.
    fields.insert(u"name"_s, trimmed.isEmpty() ? u"Untitled reel"_s : trimmed);
    fields.insert(u"items"_s, QVariantList());
    fields.insert(u"mode"_s, mode);
    fields.insert(u"createdAt"_s, serverTime());
    co_await fromDatabase(playlist.set(fields));
    co_return playlist.id();
}

QCoro::Task<void> FilmClipsService::addClipToPlaylist(QString teamId, QString playlistId, PlaylistItem item)
{
    QList<FieldUpdate> fields;
    // arrayUnion lets the server add the item to the stored list, so two people adding at once
    // both keep their clip and no read is needed. An item equal to one already stored is not added
    // again.
    fields.append({FieldPath{u"items"_s}, platform::FieldValue::arrayUnion(QVariantList{item.toMap()})});
    co_await fromDatabase(playlistsRef(m_firestore, teamId).doc(playlistId).update(fields));
}

// Replaces the stored list outright, so the last writer wins and items added meanwhile by others
// are lost. Where that matters, savePlaylistOrder merges instead.
QCoro::Task<void> FilmClipsService::setPlaylistItems(QString teamId, QString playlistId, QList<PlaylistItem> items)
{
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"items"_s}, itemMaps(items)});
    co_await fromDatabase(playlistsRef(m_firestore, teamId).doc(playlistId).update(fields));
}

// The body of savePlaylistOrder's transaction. It may run again when the playlist changes under
// it, so it works only from its arguments and a fresh read, and changes nothing outside the
// transaction.
QCoro::Task<QList<PlaylistItem>> FilmClipsService::_savePlaylistOrderIn(platform::Transaction& transaction,
                                                                        platform::DocumentReference playlist,
                                                                        QList<PlaylistItem> screenItems,
                                                                        QList<PlaylistItem> known)
{
    // Read through the transaction, not directly, so that the write below holds only if the
    // playlist is still as it was read.
    const platform::DocumentSnapshot snapshot = co_await transaction.get(playlist);
    if (!snapshot.exists()) {
        throw FilmServiceException(FilmServiceException::Kind::Database, u"not-found"_s, u"This reel was deleted."_s);
    }
    // A stored list that cannot be read is left as it is: the save fails with the reader's text.
    const Playlist stored = valueOf(readDocument<Playlist>(snapshot));
    // With A, B, C, D stored, A, B, C known and C, A on the screen, the result is C, A, D: B was
    // known and taken off, D was added by someone else.
    const QList<PlaylistItem> merged = mergedReelItems(screenItems, known, stored.items);
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"items"_s}, itemMaps(merged)});
    transaction.update(playlist, fields);
    // The caller gets the merged list, which can differ from what its screen showed.
    co_return merged;
}

QCoro::Task<QList<PlaylistItem>> FilmClipsService::savePlaylistOrder(QString teamId, QString playlistId,
                                                                     QList<PlaylistItem> screenItems,
                                                                     QList<PlaylistItem> known)
{
    // The document reference and both lists are passed along as arguments of the transaction body,
    // which is static and so has no access to the service.
    QCoro::Task<QList<PlaylistItem>> transaction = m_firestore.runTransaction(
        &FilmClipsService::_savePlaylistOrderIn, playlistsRef(m_firestore, teamId).doc(playlistId), screenItems, known);
    co_return co_await fromDatabase(std::move(transaction));
}

QCoro::Task<void> FilmClipsService::deletePlaylist(QString teamId, QString playlistId)
{
    // Removes the playlist document alone; the clips its items point to stay under their games.
    co_await fromDatabase(playlistsRef(m_firestore, teamId).doc(playlistId).remove());
}
