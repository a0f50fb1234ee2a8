// FilmService: clips and playlists, and what the backend keeps for a team: watch summaries and
// the storage ledger.

#include "film_service.h"

#include <app/services/film_service_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/documents/query.h>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryDirection;
using platform::QueryOperator;

namespace {

QList<CloudClip> byPlayNumber(QList<CloudClip> clips)
{
    // The stable sort keeps clips with equal play numbers in the order they came in: a(3), b(1),
    // c(3) becomes b, a, c.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const CloudClip& a, const CloudClip& b) { return a.playNumber < b.playNumber; });
    return clips;
}

// Reader for the live clip list. A failed read is handed on as it is, because value() may be taken
// only from a result that is ok.
DocumentReadResult<QList<CloudClip>> readClipsByPlayNumber(const QList<platform::DocumentSnapshot>& documents)
{
    DocumentReadResult<QList<CloudClip>> clips = readDocuments<CloudClip>(documents);
    if (!clips.ok()) {
        return clips;
    }
    return byPlayNumber(clips.value());
}

// Keeps the order of the items, which is the order getPlaylistClips later returns their clips in.
QVariantList itemMaps(const QList<PlaylistItem>& items)
{
    QVariantList maps;
    for (const PlaylistItem& item : items) {
        maps.append(item.toMap());
    }
    return maps;
}

} // namespace

// ---- Clips ----

FilmSubscription FilmService::cloudClipsForGame(QString teamId, QString gameId, QObject* context,
                                                OnValue<QList<CloudClip>> onValue, OnError onError)
{
    return film_stream::listen<QList<CloudClip>>(cloudClipsRef(teamId, gameId), context, &readClipsByPlayNumber,
                                                 std::move(onValue), std::move(onError));
}

// A collection group query reaches every collection named "clips", whatever game it sits under, so
// the team filter is what confines the result to one team. The query asks for no order; the sort
// by play number happens here after the read.
QCoro::Task<QList<CloudClip>> FilmService::cloudClipsForPlay(QString teamId, QString playId)
{
    const platform::Query query = m_firestore.collectionGroup(u"clips"_s)
                                      .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                      .where(u"playId"_s, QueryOperator::Equal, playId);
    const platform::QuerySnapshot snapshot = co_await fromDatabase(query.get());
    co_return byPlayNumber(readAll<CloudClip>(snapshot.documents()));
}

// Answers all clips of the team, newest first, with no narrowing beyond the team. Ordering by
// createdAt also leaves out a document that lacks the field, as Firestore orders only documents
// that have it.
QCoro::Task<QList<CloudClip>> FilmService::filterClips(QString teamId)
{
    const platform::Query query = m_firestore.collectionGroup(u"clips"_s)
                                      .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                      .orderBy(u"createdAt"_s, QueryDirection::Descending);
    const platform::QuerySnapshot snapshot = co_await fromDatabase(query.get());
    co_return readAll<CloudClip>(snapshot.documents());
}

// A clip that does not exist is an empty answer, not a failure. getPlaylistClips relies on that
// difference to skip deleted clips while still reporting a failed read.
QCoro::Task<std::optional<CloudClip>> FilmService::getCloudClip(QString teamId, QString gameId, QString clipId)
{
    const platform::DocumentSnapshot snapshot = co_await fromDatabase(cloudClipsRef(teamId, gameId).doc(clipId).get());
    if (!snapshot.exists()) {
        co_return std::nullopt;
    }
    co_return valueOf(readDocument<CloudClip>(snapshot));
}

// Answers the clips in playlist order, leaving out items whose clip no longer exists: items A, B,
// C with B deleted give A, C. An item listed twice is read twice and appears twice.
QCoro::Task<QList<CloudClip>> FilmService::getPlaylistClips(QString teamId, Playlist playlist)
{
    // Every read starts now; they are awaited together, and the first failure (in item order) is
    // the call's once all have ended.
    std::vector<QCoro::Task<std::optional<CloudClip>>> reads;
    reads.reserve(playlist.items.size());
    for (const PlaylistItem& item : std::as_const(playlist.items)) {
        reads.push_back(getCloudClip(teamId, item.gameId, item.clipId));
    }
    QList<CloudClip> clips;
    std::exception_ptr failure;
    // Awaiting in item order fixes the order of the result, whichever read finishes first.
    for (QCoro::Task<std::optional<CloudClip>>& read : reads) {
        try {
            const std::optional<CloudClip> clip = co_await std::move(read);
            if (clip) {
                clips.append(*clip);
            }
        } catch (...) {
            // Only the first exception is kept and the loop goes on, so no read is still running
            // when the call ends. Leaving from here would drop the tasks not yet awaited.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // One failure discards the clips already gathered; the caller gets the whole list or the
    // original exception, never a part of the list.
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return clips;
}

// ---- Playlists ----

FilmSubscription FilmService::playlistsStream(QString teamId, QString mode, QObject* context,
                                              OnValue<QList<Playlist>> onValue, OnError onError)
{
    const platform::Query query = playlistsRef(teamId).orderBy(u"createdAt"_s, QueryDirection::Descending);
    // Runs on later snapshots, after this function has returned, so it holds its own copy of the
    // mode. The mode is compared here and not in the query, which therefore covers the team's
    // playlists of all modes.
    auto read = [mode](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<Playlist>> {
        DocumentReadResult<QList<Playlist>> playlists = readDocuments<Playlist>(documents);
        // Checked before the filter, so a failed read is reported without regard to the mode of
        // the playlists in it.
        if (!playlists.ok()) {
            return playlists;
        }
        QList<Playlist> kept;
        for (const Playlist& playlist : playlists.value()) {
            if (playlist.mode == mode) {
                kept.append(playlist);
            }
        }
        return kept;
    };
    return film_stream::listen<QList<Playlist>>(query, context, std::move(read), std::move(onValue),
                                                std::move(onError));
}

QCoro::Task<QString> FilmService::createPlaylist(QString teamId, QString name, QString mode)
{
    // doc() without a name picks a new id locally, so the id is known before the write and can be
    // returned after it.
    const platform::DocumentReference playlist = playlistsRef(teamId).doc();
    const QString trimmed = name.trimmed();
    QVariantMap fields;
    // A name of nothing but spaces counts as empty: "  " is stored as "Untitled reel", " Red zone
    // " as "Red zone".
    fields.insert(u"name"_s, trimmed.isEmpty() ? u"Untitled reel"_s : trimmed);
    fields.insert(u"items"_s, QVariantList());
    fields.insert(u"mode"_s, mode);
    // playlistsStream orders by this field, so a playlist written without it would not show up
    // there.
    fields.insert(u"createdAt"_s, serverTime());
    co_await fromDatabase(playlist.set(fields));
    co_return playlist.id();
}

// The union is applied by the database, with no read of the list first, so two people adding
// different clips at once both keep theirs. An item whose map equals one already in the list is
// not added again.
QCoro::Task<void> FilmService::addClipToPlaylist(QString teamId, QString playlistId, PlaylistItem item)
{
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"items"_s}, platform::FieldValue::arrayUnion(QVariantList{item.toMap()})});
    co_await fromDatabase(playlistsRef(teamId).doc(playlistId).update(fields));
}

// Replaces the whole array, which serves reordering and removal alike. The caller must pass every
// item that is to stay, in its final order; an empty list empties the playlist.
QCoro::Task<void> FilmService::setPlaylistItems(QString teamId, QString playlistId, QList<PlaylistItem> items)
{
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"items"_s}, itemMaps(items)});
    co_await fromDatabase(playlistsRef(teamId).doc(playlistId).update(fields));
}

// Removes only the playlist document. The clips it names live under their games and stay.
QCoro::Task<void> FilmService::deletePlaylist(QString teamId, QString playlistId)
{
    co_await fromDatabase(playlistsRef(teamId).doc(playlistId).remove());
}

// ---- Watch summaries and storage ----

FilmSubscription FilmService::_summaryStream(const platform::DocumentReference& document, QObject* context,
                                             OnValue<GameWatchSummary> onValue, OnError onError)
{
    // A summary document that does not exist yet is read as a default GameWatchSummary, so the
    // listener receives a value and not an error. A document that exists but cannot be read still
    // fails.
    auto read = [](const platform::DocumentSnapshot& snapshot) -> DocumentReadResult<GameWatchSummary> {
        if (!snapshot.exists()) {
            return GameWatchSummary();
        }
        return readDocument<GameWatchSummary>(snapshot);
    };
    return film_stream::listen<GameWatchSummary>(document, context, std::move(read), std::move(onValue),
                                                 std::move(onError));
}

FilmSubscription FilmService::gameWatchSummaryStream(QString teamId, QString gameId, QObject* context,
                                                     OnValue<GameWatchSummary> onValue, OnError onError)
{
    return _summaryStream(watchSummaryDoc(teamId, gameId), context, std::move(onValue), std::move(onError));
}

FilmSubscription FilmService::tapeWatchSummaryStream(QString teamId, QString tapeId, QObject* context,
                                                     OnValue<GameWatchSummary> onValue, OnError onError)
{
    // Tape summaries lie at filmWatch/<team>/tapeSummary/<tape> and have the same shape as a
    // game's, so both go through _summaryStream.
    const platform::DocumentReference document =
        m_firestore.collection(u"filmWatch"_s).doc(teamId).collection(u"tapeSummary"_s).doc(tapeId);
    return _summaryStream(document, context, std::move(onValue), std::move(onError));
}

FilmSubscription FilmService::cutWatchSummariesStream(QString teamId, QString gameId, QObject* context,
                                                      OnValue<QMap<QString, CutWatchSummary>> onValue, OnError onError)
{
    // Builds a map from document id to summary. An empty collection gives an empty map, so a
    // reader of the map must expect cuts without an entry.
    auto read = [](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QMap<QString, CutWatchSummary>> {
        QMap<QString, CutWatchSummary> summaries;
        for (const platform::DocumentSnapshot& document : documents) {
            DocumentReadResult<CutWatchSummary> summary = readDocument<CutWatchSummary>(document);
            // One unreadable document fails the whole map, so the listener never takes a partial
            // map for a complete one.
            if (!summary.ok()) {
                return summary.error();
            }
            summaries.insert(document.id(), summary.value());
        }
        return summaries;
    };
    // The per-cut summaries are a collection beneath the game's summary document, and can be
    // listened to whether or not that document itself exists.
    return film_stream::listen<QMap<QString, CutWatchSummary>>(watchSummaryDoc(teamId, gameId).collection(u"cuts"_s),
                                                               context, std::move(read), std::move(onValue),
                                                               std::move(onError));
}

FilmSubscription FilmService::storageLedgerStream(QString teamId, QObject* context, OnValue<FilmStorageLedger> onValue,
                                                  OnError onError)
{
    // As with the watch summaries, a team without a ledger document gets a default ledger instead
    // of an error.
    auto read = [](const platform::DocumentSnapshot& snapshot) -> DocumentReadResult<FilmStorageLedger> {
        if (!snapshot.exists()) {
            return FilmStorageLedger();
        }
        return readDocument<FilmStorageLedger>(snapshot);
    };
    return film_stream::listen<FilmStorageLedger>(filmTeamLedgerDoc(teamId), context, std::move(read),
                                                  std::move(onValue), std::move(onError));
}
