// FilmService: the team's videos and their links to games.

#include "film_service.h"

#include <app/services/film_service_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>
#include <platform/log.h>

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::QueryDirection;
using platform::QueryOperator;

namespace {

// The age used by both sortByCreation and firstReadyVideoForGame, so the two agree on which video
// is older, also when createdAt is missing.
qint64 createdMicros(const FilmVideo& video)
{
    return video.createdAt.value_or(platform::Timestamp()).microsSinceEpoch;
}

// By createdAt (a missing time counts as the epoch); equal times keep their order.
void sortByCreation(QList<FilmVideo>& videos, bool newestFirst)
{
    std::stable_sort(videos.begin(), videos.end(), [newestFirst](const FilmVideo& a, const FilmVideo& b) {
        // Both comparisons are strict, as the sort requires: videos with equal times count as
        // equivalent, and the stable sort then keeps their order. Times 5, 3, 5 become 3, 5, 5
        // when the oldest comes first.
        return newestFirst ? createdMicros(a) > createdMicros(b) : createdMicros(a) < createdMicros(b);
    });
}

// The videos of the two queries of a game, each once: the first query's in its order, then the
// second's new ones in theirs; a video in both takes the second query's reading.
QList<FilmVideo> mergeById(const QList<FilmVideo>& first, const QList<FilmVideo>& second)
{
    // The index maps each id to its position in the merged list, so a repeated video is replaced
    // in place. For example, A, B merged with a newer reading of B and then C gives A, the newer
    // B, C.
    QList<FilmVideo> merged = first;
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        index.insert(merged.at(i).id, i);
    }
    for (const FilmVideo& video : second) {
        if (const auto it = index.constFind(video.id); it != index.cend()) {
            merged[it.value()] = video;
        } else {
            // The size before the append is the position the new video is about to take, so the
            // index entry has to be made first.
            index.insert(video.id, merged.size());
            merged.append(video);
        }
    }
    return merged;
}

// Keeps only the videos that count as game assets, oldest first. The sort is needed because the
// merged list follows the order of the two queries, not of time.
QList<FilmVideo> gameFilm(const QList<FilmVideo>& videos)
{
    QList<FilmVideo> kept;
    for (const FilmVideo& video : videos) {
        if (video.isGameAsset()) {
            kept.append(video);
        }
    }
    sortByCreation(kept, false);
    return kept;
}

// The two halves of the game film stream as they last arrived.
struct MergedVideos {
    // An unset half has not arrived yet, which differs from an empty list: that is a query that
    // answered with no videos.
    std::optional<QList<FilmVideo>> byGameId;
    std::optional<QList<FilmVideo>> byGameIds;
};

} // namespace

// For queries that carry filters but no ordering: the reader sorts each snapshot itself before it
// is delivered. A snapshot that does not read is passed on unsorted as its failure, which the
// stream reports as an error.
FilmSubscription FilmService::_videosStream(const platform::Query& query, bool newestFirst, QObject* context,
                                            OnValue<QList<FilmVideo>> onValue, OnError onError)
{
    auto read = [newestFirst](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<FilmVideo>> {
        DocumentReadResult<QList<FilmVideo>> videos = readDocuments<FilmVideo>(documents);
        if (!videos.ok()) {
            return videos;
        }
        QList<FilmVideo> sorted = videos.value();
        sortByCreation(sorted, newestFirst);
        return sorted;
    };
    return film_stream::listen<QList<FilmVideo>>(query, context, std::move(read), std::move(onValue), std::move(onError));
}

// Ordered by the query itself, so readDocuments is used as it is, without the sorting reader of
// _videosStream.
FilmSubscription FilmService::videosStream(QString teamId, QObject* context, OnValue<QList<FilmVideo>> onValue,
                                           OnError onError)
{
    const platform::Query query = videosRef(teamId).orderBy(u"createdAt"_s, QueryDirection::Descending);
    return film_stream::listen<QList<FilmVideo>>(query, context, &readDocuments<FilmVideo>, std::move(onValue),
                                                 std::move(onError));
}

FilmSubscription FilmService::cloudGameAssetsStream(QString teamId, QObject* context, OnValue<QList<FilmVideo>> onValue,
                                                    OnError onError)
{
    const platform::Query query = videosRef(teamId).where(u"assetType"_s, QueryOperator::Equal, u"game"_s);
    return _videosStream(query, true, context, std::move(onValue), std::move(onError));
}

// The game assets still waiting for review, newest first. assignVideoToGame and linkVideoToGame
// set pendingReview to false, after which a video no longer matches this query.
FilmSubscription FilmService::pendingLinkUploadsStream(QString teamId, QObject* context,
                                                       OnValue<QList<FilmVideo>> onValue, OnError onError)
{
    const platform::Query query = videosRef(teamId)
                                      .where(u"assetType"_s, QueryOperator::Equal, u"game"_s)
                                      .where(u"pendingReview"_s, QueryOperator::Equal, true);
    return _videosStream(query, true, context, std::move(onValue), std::move(onError));
}

// A video can name its game in gameId or in the gameIds list, and one query covers only one of
// these, so two listeners run side by side. Nothing is delivered until both have answered; from
// then on a snapshot of either is merged with the last one of the other and the whole list is
// delivered again.
FilmSubscription FilmService::gameFilmStream(QString teamId, QString gameId, QObject* context,
                                             OnValue<QList<FilmVideo>> onValue, OnError onError)
{
    // Shared by both snapshot handlers, which run after this function has returned; their copies
    // of the pointer keep the state alive.
    auto state = std::make_shared<MergedVideos>();
    const auto emitWhenBoth = [state, onValue]() {
        if (state->byGameId && state->byGameIds && onValue) {
            onValue(gameFilm(mergeById(*state->byGameId, *state->byGameIds)));
        }
    };
    auto onFirst = [state, emitWhenBoth, onError](const platform::QuerySnapshot& snapshot) {
        DocumentReadResult<QList<FilmVideo>> videos = readDocuments<FilmVideo>(snapshot.documents());
        if (!videos.ok()) {
            // The value handler can be left empty because only the failure branch of deliver can
            // run here. The half read earlier stays in the state, so the other query goes on
            // merging with the last good reading.
            film_stream::deliver<QList<FilmVideo>>(videos, {}, onError);
            return;
        }
        state->byGameId = videos.value();
        emitWhenBoth();
    };
    auto onSecond = [state, emitWhenBoth, onError](const platform::QuerySnapshot& snapshot) {
        DocumentReadResult<QList<FilmVideo>> videos = readDocuments<FilmVideo>(snapshot.documents());
        if (!videos.ok()) {
            film_stream::deliver<QList<FilmVideo>>(videos, {}, onError);
            return;
        }
        state->byGameIds = videos.value();
        emitWhenBoth();
    };
    // An error of either query reaches the listener; the other query goes on.
    std::vector<platform::ListenerRegistration> registrations;
    // Both registrations end up in the one subscription, so cancelling it stops both queries
    // together.
    registrations.push_back(videosRef(teamId)
                                .where(u"gameId"_s, QueryOperator::Equal, gameId)
                                .onSnapshot(context, std::move(onFirst), film_stream::databaseErrors(onError)));
    registrations.push_back(videosRef(teamId)
                                .where(u"gameIds"_s, QueryOperator::ArrayContains, gameId)
                                .onSnapshot(context, std::move(onSecond), film_stream::databaseErrors(onError)));
    return FilmSubscription(std::move(registrations));
}

// Picks the oldest ready video among those linked through either field. The queries run one after
// the other, and one document that does not read fails the whole call. Unlike the game film
// stream, this does not filter by isGameAsset.
QCoro::Task<std::optional<FilmVideo>> FilmService::firstReadyVideoForGame(QString teamId, QString gameId)
{
    const platform::QuerySnapshot first =
        co_await fromDatabase(videosRef(teamId).where(u"gameId"_s, QueryOperator::Equal, gameId).get());
    const platform::QuerySnapshot second =
        co_await fromDatabase(videosRef(teamId).where(u"gameIds"_s, QueryOperator::ArrayContains, gameId).get());
    const QList<FilmVideo> videos =
        mergeById(readAll<FilmVideo>(first.documents()), readAll<FilmVideo>(second.documents()));
    std::optional<FilmVideo> oldest;
    for (const FilmVideo& video : videos) {
        // The strict comparison keeps the earlier video of the merged list when two were created
        // at the same time.
        if (video.status == FilmVideoStatus::ready && (!oldest || createdMicros(video) < createdMicros(*oldest))) {
            oldest = video;
        }
    }
    co_return oldest;
}

// Reads the videos one document at a time, each distinct id once. Ids without a document are
// simply absent from the result, so callers must not expect an entry for every id. The map is
// sorted by id, not in the order asked for, and a document that exists but does not read throws.
QCoro::Task<QMap<QString, FilmVideo>> FilmService::videosByIds(QString teamId, QStringList ids)
{
    QMap<QString, FilmVideo> videos;
    QSet<QString> asked;
    for (const QString& id : std::as_const(ids)) {
        if (asked.contains(id)) {
            continue;
        }
        asked.insert(id);
        const platform::DocumentSnapshot snapshot = co_await fromDatabase(videoDoc(teamId, id).get());
        if (snapshot.exists()) {
            videos.insert(id, valueOf(readDocument<FilmVideo>(snapshot)));
        }
    }
    co_return videos;
}

QCoro::Task<void> FilmService::renameVideo(QString teamId, QString videoId, QString title)
{
    QVariantMap fields;
    fields.insert(u"title"_s, title.trimmed());
    co_await fromDatabase(videoDoc(teamId, videoId).update(fields));
}

QCoro::Task<void> FilmService::deleteVideo(QString teamId, QString videoId)
{
    co_await fromDatabase(videoDoc(teamId, videoId).remove());
}

// Clears both links before removing the document, in two separate writes. If the removal fails,
// the video still exists but neither game query finds it any longer. If the first write fails,
// nothing is removed.
QCoro::Task<void> FilmService::deleteVideoEverywhere(QString teamId, FilmVideo video)
{
    const platform::DocumentReference document = videoDoc(teamId, video.id);
    QVariantMap fields;
    fields.insert(u"gameIds"_s, QVariantList());
    fields.insert(u"gameId"_s, QVariant());
    co_await fromDatabase(document.update(fields));
    co_await fromDatabase(document.remove());
}

// Always makes this the video's gameId, replacing an earlier one, and marks the video as reviewed.
// The union adds the game to gameIds without a duplicate and leaves the other games there. When
// nobody is signed in, reviewedBy is stored as null.
QCoro::Task<void> FilmService::assignVideoToGame(QString teamId, QString videoId, QString gameId)
{
    QList<platform::FieldUpdate> fields;
    fields.append({platform::FieldPath{u"gameId"_s}, gameId});
    fields.append({platform::FieldPath{u"gameIds"_s}, platform::FieldValue::arrayUnion(QVariantList{gameId})});
    fields.append({platform::FieldPath{u"pendingReview"_s}, false});
    fields.append({platform::FieldPath{u"reviewedBy"_s}, textOrNull(_uid())});
    fields.append({platform::FieldPath{u"reviewedAt"_s}, serverTime()});
    co_await fromDatabase(videoDoc(teamId, videoId).update(fields));
}

// Adds a game without displacing the first: a video whose gameId is g1, linked to g2, gains g2 in
// gameIds and keeps g1 as its gameId. The decisions rest on the video passed in, not on a fresh
// read, so it should be current.
QCoro::Task<void> FilmService::linkVideoToGame(QString teamId, QString gameId, FilmVideo video)
{
    QList<platform::FieldUpdate> fields;
    fields.append({platform::FieldPath{u"gameIds"_s}, platform::FieldValue::arrayUnion(QVariantList{gameId})});
    if (!video.gameId) {
        fields.append({platform::FieldPath{u"gameId"_s}, gameId});
    }
    // Only a video still awaiting review gets the stamps, so linking a reviewed one to a further
    // game keeps its original reviewer and time.
    if (video.pendingReview) {
        fields.append({platform::FieldPath{u"pendingReview"_s}, false});
        fields.append({platform::FieldPath{u"reviewedBy"_s}, textOrNull(_uid())});
        fields.append({platform::FieldPath{u"reviewedAt"_s}, serverTime()});
    }
    co_await fromDatabase(videoDoc(teamId, video.id).update(fields));
}

QCoro::Task<void> FilmService::unlinkVideoFromGame(QString teamId, QString gameId, FilmVideo video)
{
    const QStringList others = video.otherGameIds(gameId);
    QList<platform::FieldUpdate> fields;
    fields.append({platform::FieldPath{u"gameIds"_s}, platform::FieldValue::arrayRemove(QVariantList{gameId})});
    // The gameId must not go on naming the unlinked game, so the first remaining game takes its
    // place, or null when there is none. With gameId g1 and others g2 and g3, unlinking g1 makes
    // it g2; unlinking g3 from the same video leaves g1 alone.
    if (!video.gameId || *video.gameId == gameId) {
        fields.append({platform::FieldPath{u"gameId"_s}, others.isEmpty() ? QVariant() : QVariant(others.first())});
    }
    // Comes before the cuts are touched: if this write fails the call throws, and the link and the
    // cuts both stay.
    co_await fromDatabase(videoDoc(teamId, video.id).update(fields));

    // The game's cuts of this video go with the link. The unlink itself has succeeded, so a
    // failure here does not fail the call; it is logged so that it is not lost.
    try {
        // Awaited without fromDatabase, since the handler below catches the raw backend failure
        // anyway. All three filters are needed, or cuts of this video in its other games would be
        // removed too.
        const platform::QuerySnapshot cuts = co_await cutsRef()
                                                 .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                                 .where(u"gameId"_s, QueryOperator::Equal, gameId)
                                                 .where(u"videoId"_s, QueryOperator::Equal, video.id)
                                                 .get();
        if (!cuts.isEmpty()) {
            platform::WriteBatch batch = m_firestore.batch();
            for (const platform::DocumentSnapshot& cut : cuts) {
                batch.remove(cutsRef().doc(cut.id()));
            }
            co_await batch.commit();
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmService] cut clean-up after unlinking video %1 from game %2 failed (non-fatal): %3"_s.arg(
            video.id, gameId, QString::fromUtf8(error.what())));
    }
}
