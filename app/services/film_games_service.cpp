// FilmGamesService: the user's own team, the games, the team's videos and their links to games,
// and the cloud functions of the upload path.

#include "film_games_service.h"

#include <app/services/film_service_support.h>
#include <app/services/film_upload_exception.h>

#include <platform/auth/auth_backend.h>
#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/transaction.h>
#include <platform/documents/write_batch.h>
#include <platform/functions/functions_backend.h>
#include <platform/log.h>

#include <QSet>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::QueryDirection;
using platform::QueryOperator;

namespace {

// Finds or creates the user's team, keeps its games and videos, and calls the cloud functions for
// uploads. A video names its games in two fields, a single gameId and a list gameIds, so reading a
// game's film takes two queries whose results are merged by id, and linking or unlinking has to
// keep both fields in step. The live film stream holds the latest result of each query in shared
// state and delivers only once both have arrived. Database calls and function calls turn their
// failures into different exception types.
qint64 createdMicros(const FilmVideo& video)
{
    return video.createdAt.value_or(platform::Timestamp()).microsSinceEpoch;
}

// By createdAt (a missing time counts as the epoch); equal times keep their order.
void sortByCreation(QList<FilmVideo>& videos, bool newestFirst)
{
    // Newest first swaps the comparison instead of reversing a sorted list, because reversing
    // would also turn round videos with equal times.
    std::stable_sort(videos.begin(), videos.end(), [newestFirst](const FilmVideo& a, const FilmVideo& b) {
        return newestFirst ? createdMicros(a) > createdMicros(b) : createdMicros(a) < createdMicros(b);
    });
}

// The videos of the two queries of a game, each once: the first query's in its order, then the
// second's new ones in theirs; a video in both takes the second query's reading.
QList<FilmVideo> mergeById(const QList<FilmVideo>& first, const QList<FilmVideo>& second)
{
    QList<FilmVideo> merged = first;
    // Maps an id to its position in merged, so a replacement lands in the same place. New videos
    // are entered too, which keeps an id that occurs twice in the second list from being appended
    // twice.
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        index.insert(merged.at(i).id, i);
    }
    for (const FilmVideo& video : second) {
        if (const auto it = index.constFind(video.id); it != index.cend()) {
            merged[it.value()] = video;
        } else {
            index.insert(video.id, merged.size());
            merged.append(video);
        }
    }
    return merged;
}

// Keeps the game assets, oldest first. The sort is stable, so videos with equal times stay in the
// order mergeById gave them.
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
    // Empty until the first readable snapshot of its query. That differs from an empty list, which
    // means the query answered and matched no video.
    std::optional<QList<FilmVideo>> byGameId;
    std::optional<QList<FilmVideo>> byGameIds;
};

} // namespace

FilmGamesService::FilmGamesService(platform::CloudApp& app)
    : m_firestore(app.firestore()), m_auth(&app.auth()), m_functions(&app.functions())
{
}

// ---- Own team ----

QCoro::Task<QString> FilmGamesService::_ensureTeamIn(platform::Transaction& transaction, platform::DocumentStore store,
                                                     QString uid, QString sport)
{
    // The read and both writes belong to one transaction, so the team is created on the strength
    // of the user document as this attempt read it. The function works only with what it is
    // passed, with no use of the service's own members.
    const platform::DocumentReference user = userDoc(store, uid);
    const platform::DocumentSnapshot snapshot = co_await transaction.get(user);
    const QVariant stored = snapshot.get(u"filmTeamId"_s);
    // A missing field, a null, a value that is not text and an empty text all count as having no
    // team, and a new one is created and stored over them.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) {
        co_return stored.toString();
    }
    // A new id for every attempt: only the committed attempt's team exists.
    const platform::DocumentReference team = store.collection(u"teams"_s).doc();
    QVariantMap teamFields;
    teamFields.insert(u"ownerId"_s, uid);
    teamFields.insert(u"name"_s, u"My Team"_s);
    teamFields.insert(u"sport"_s, sport);
    teamFields.insert(u"filmStorageHours"_s, 0);
    teamFields.insert(u"createdAt"_s, serverTime());
    transaction.set(team, teamFields);
    QVariantMap userFields;
    userFields.insert(u"filmTeamId"_s, team.id());
    // Merging keeps the user's other fields; a plain set would replace the whole document with
    // filmTeamId alone.
    transaction.set(user, userFields, platform::SetMode::Merge);
    co_return team.id();
}

// Can be called repeatedly: once the user has a team its id is returned and nothing is written, so
// sport matters only for the call that creates the team.
QCoro::Task<QString> FilmGamesService::ensureFilmTeam(QString sport)
{
    const std::optional<QString> uid = signedInUid(m_auth);
    if (!uid) {
        throw FilmServiceException::state(u"ensureFilmTeam requires a signed-in user"_s);
    }
    QCoro::Task<QString> transaction =
        m_firestore.runTransaction(&FilmGamesService::_ensureTeamIn, m_firestore, *uid, sport);
    co_return co_await fromDatabase(std::move(transaction));
}

// ---- Games ----

QCoro::Task<QString> FilmGamesService::createGame(QString teamId, QString mode, QString opponent, QString season,
                                                  QString week)
{
    // The id is fixed before the write and returned after it, so a caller that gets an id has a
    // stored game. Typed texts are trimmed, but mode is stored exactly as given because
    // gamesStream compares it for equality.
    const platform::DocumentReference game = gamesRef(m_firestore, teamId).doc();
    QVariantMap fields;
    fields.insert(u"teamId"_s, teamId);
    fields.insert(u"week"_s, week.trimmed());
    fields.insert(u"season"_s, season.trimmed());
    fields.insert(u"opponent"_s, opponent.trimmed());
    fields.insert(u"mode"_s, mode);
    fields.insert(u"createdAt"_s, serverTime());
    co_await fromDatabase(game.set(fields));
    co_return game.id();
}

// The query loads the team's games of every mode and the mode is filtered afterwards, so a change
// to a game of another mode can also deliver a value, perhaps with the same games as before. The
// newest-first order of the query survives the filter.
FilmSubscription FilmGamesService::gamesStream(QString teamId, std::optional<QString> mode, QObject* context,
                                               OnValue<QList<Game>> onValue, OnError onError)
{
    const platform::Query query = gamesRef(m_firestore, teamId).orderBy(u"createdAt"_s, QueryDirection::Descending);
    auto read = [mode](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<Game>> {
        DocumentReadResult<QList<Game>> games = readDocuments<Game>(documents);
        // A failed read is passed on before the filter looks at the value, and with no mode given
        // the list goes through whole.
        if (!games.ok() || !mode) {
            return games;
        }
        QList<Game> kept;
        for (const Game& game : games.value()) {
            if (game.mode == *mode) {
                kept.append(game);
            }
        }
        return kept;
    };
    return film_stream::listen<QList<Game>>(query, context, std::move(read), std::move(onValue), std::move(onError));
}

QCoro::Task<std::optional<Game>> FilmGamesService::getGame(QString teamId, QString gameId)
{
    const platform::DocumentSnapshot snapshot = co_await fromDatabase(gamesRef(m_firestore, teamId).doc(gameId).get());
    // A game that does not exist is an ordinary answer here, not an error.
    if (!snapshot.exists()) {
        co_return std::nullopt;
    }
    co_return valueOf(readDocument<Game>(snapshot));
}

// Without a side the field is still written, so an earlier side does not stay behind.
QCoro::Task<void> FilmGamesService::setGameCurrentSide(QString teamId, QString gameId, std::optional<QString> side)
{
    QVariantMap fields;
    fields.insert(u"currentSide"_s, textOrNull(side));
    co_await fromDatabase(gamesRef(m_firestore, teamId).doc(gameId).update(fields));
}

// Replaces the whole list; an empty list clears the sticky tags.
QCoro::Task<void> FilmGamesService::setGameStickyTags(QString teamId, QString gameId, QStringList tags)
{
    QVariantMap fields;
    fields.insert(u"stickyTags"_s, tags);
    co_await fromDatabase(gamesRef(m_firestore, teamId).doc(gameId).update(fields));
}

// Removes the game's cloud clips and then the game itself. The clips are listed once at the start,
// so one added while the deletion runs is not among those removed.
QCoro::Task<void> FilmGamesService::deleteGame(QString teamId, QString gameId)
{
    const platform::QuerySnapshot clips = co_await fromDatabase(cloudClipsRef(m_firestore, teamId, gameId).get());
    QList<platform::DocumentReference> doomed;
    for (const platform::DocumentSnapshot& clip : clips) {
        doomed.append(cloudClipsRef(m_firestore, teamId, gameId).doc(clip.id()));
    }
    // The game goes last, with the last clips: until then a failed batch can be tried again.
    doomed.append(gamesRef(m_firestore, teamId).doc(gameId));
    // Each batch is awaited before the next begins, so a failure stops the loop with the later
    // documents, the game among them, untouched. With a limit of 400, 900 clips and the game make
    // 901 removals, in batches of 400, 400 and 101.
    for (qsizetype start = 0; start < doomed.size(); start += kBatchLimit) {
        platform::WriteBatch batch = m_firestore.batch();
        for (const platform::DocumentReference& document : doomed.mid(start, kBatchLimit)) {
            batch.remove(document);
        }
        co_await fromDatabase(batch.commit());
    }
}

// ---- Videos ----

FilmSubscription FilmGamesService::_videosStream(const platform::Query& query, bool newestFirst, QObject* context,
                                                 OnValue<QList<FilmVideo>> onValue, OnError onError)
{
    // The queries passed in set no order, so each snapshot is sorted here. The list is copied
    // first because the sort works in place.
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

// Here the database does the ordering, so the documents are delivered as they come, without the
// local sort of _videosStream.
FilmSubscription FilmGamesService::videosStream(QString teamId, QObject* context, OnValue<QList<FilmVideo>> onValue,
                                                OnError onError)
{
    const platform::Query query = videosRef(m_firestore, teamId).orderBy(u"createdAt"_s, QueryDirection::Descending);
    return film_stream::listen<QList<FilmVideo>>(query, context, &readDocuments<FilmVideo>, std::move(onValue),
                                                 std::move(onError));
}

FilmSubscription FilmGamesService::cloudGameAssetsStream(QString teamId, QObject* context,
                                                         OnValue<QList<FilmVideo>> onValue, OnError onError)
{
    const platform::Query query = videosRef(m_firestore, teamId).where(u"assetType"_s, QueryOperator::Equal, u"game"_s);
    return _videosStream(query, true, context, std::move(onValue), std::move(onError));
}

// The same videos as cloudGameAssetsStream, narrowed to those still awaiting review.
// assignVideoToGame and linkVideoToGame set pendingReview to false, which takes a video out of
// this stream.
FilmSubscription FilmGamesService::pendingLinkUploadsStream(QString teamId, QObject* context,
                                                            OnValue<QList<FilmVideo>> onValue, OnError onError)
{
    const platform::Query query = videosRef(m_firestore, teamId)
                                      .where(u"assetType"_s, QueryOperator::Equal, u"game"_s)
                                      .where(u"pendingReview"_s, QueryOperator::Equal, true);
    return _videosStream(query, true, context, std::move(onValue), std::move(onError));
}

// Two listeners feed one stream, because a game may be named in gameId, in gameIds or in both. A
// write that changes both fields can therefore deliver twice, and the merge by id keeps the video
// from being listed twice in either value.
FilmSubscription FilmGamesService::gameFilmStream(QString teamId, QString gameId, QObject* context,
                                                  OnValue<QList<FilmVideo>> onValue, OnError onError)
{
    // Shared, because both handlers outlive this call and each must see what the other stored
    // last.
    auto state = std::make_shared<MergedVideos>();
    const auto emitWhenBoth = [state, onValue]() {
        // Waiting for both halves keeps the first value from showing only part of the film.
        // Afterwards either query's snapshot delivers again, merged with the other's latest
        // result.
        if (state->byGameId && state->byGameIds && onValue) {
            onValue(gameFilm(mergeById(*state->byGameId, *state->byGameIds)));
        }
    };
    auto onFirst = [state, emitWhenBoth, onError](const platform::QuerySnapshot& snapshot) {
        DocumentReadResult<QList<FilmVideo>> videos = readDocuments<FilmVideo>(snapshot.documents());
        if (!videos.ok()) {
            // Only the error handler is passed, as there is no value to give. The half stored
            // before stays in place, so a later snapshot of the other query is still merged with
            // the last readable one.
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
    registrations.push_back(videosRef(m_firestore, teamId)
                                .where(u"gameId"_s, QueryOperator::Equal, gameId)
                                .onSnapshot(context, std::move(onFirst), film_stream::databaseErrors(onError)));
    registrations.push_back(videosRef(m_firestore, teamId)
                                .where(u"gameIds"_s, QueryOperator::ArrayContains, gameId)
                                .onSnapshot(context, std::move(onSecond), film_stream::databaseErrors(onError)));
    // Both registrations go into one subscription, so the caller holds the two listeners as a
    // single thing.
    return FilmSubscription(std::move(registrations));
}

// Gives the oldest video with status ready, or none if no video is ready. Unlike gameFilmStream it
// does not ask isGameAsset, so other linked videos count as well.
QCoro::Task<std::optional<FilmVideo>> FilmGamesService::firstReadyVideoForGame(QString teamId, QString gameId)
{
    const platform::CollectionReference teamVideos = videosRef(m_firestore, teamId);
    const platform::QuerySnapshot first =
        co_await fromDatabase(teamVideos.where(u"gameId"_s, QueryOperator::Equal, gameId).get());
    const platform::QuerySnapshot second =
        co_await fromDatabase(teamVideos.where(u"gameIds"_s, QueryOperator::ArrayContains, gameId).get());
    const QList<FilmVideo> videos =
        mergeById(readAll<FilmVideo>(first.documents()), readAll<FilmVideo>(second.documents()));
    std::optional<FilmVideo> oldest;
    for (const FilmVideo& video : videos) {
        // The strict comparison keeps the earlier one in merged order when times are equal. A
        // video without createdAt counts as the epoch and so wins over those with later times: of
        // times 50, none and 20, the one without a time is chosen.
        if (video.status == FilmVideoStatus::ready && (!oldest || createdMicros(video) < createdMicros(*oldest))) {
            oldest = video;
        }
    }
    co_return oldest;
}

// Reads the videos one after another, so the time taken grows with the number of different ids.
// Ids without a document are left out of the map, and its entries are ordered by id and not by the
// order asked.
QCoro::Task<QMap<QString, FilmVideo>> FilmGamesService::videosByIds(QString teamId, QStringList ids)
{
    QMap<QString, FilmVideo> videos;
    QSet<QString> asked;
    for (const QString& id : std::as_const(ids)) {
        if (asked.contains(id)) {
            continue;
        }
        // Remembers ids that were asked for, found or not, so a repeated missing id is not read
        // again either.
        asked.insert(id);
        const platform::DocumentSnapshot snapshot = co_await fromDatabase(videoDoc(m_firestore, teamId, id).get());
        if (snapshot.exists()) {
            videos.insert(id, valueOf(readDocument<FilmVideo>(snapshot)));
        }
    }
    co_return videos;
}

QCoro::Task<void> FilmGamesService::renameVideo(QString teamId, QString videoId, QString title)
{
    QVariantMap fields;
    fields.insert(u"title"_s, title.trimmed());
    co_await fromDatabase(videoDoc(m_firestore, teamId, videoId).update(fields));
}

// Removes the video document and nothing else; unlinkVideoFromGame is the operation that also
// removes a game's cuts of the video.
QCoro::Task<void> FilmGamesService::deleteVideo(QString teamId, QString videoId)
{
    co_await fromDatabase(videoDoc(m_firestore, teamId, videoId).remove());
}

QCoro::Task<void> FilmGamesService::deleteVideoEverywhere(QString teamId, FilmVideo video)
{
    const platform::DocumentReference document = videoDoc(m_firestore, teamId, video.id);
    QVariantMap fields;
    fields.insert(u"gameIds"_s, QVariantList());
    fields.insert(u"gameId"_s, QVariant());
    // One batch: a refused or failed delete leaves the video linked as it was.
    platform::WriteBatch batch = m_firestore.batch();
    batch.update(document, fields);
    batch.remove(document);
    co_await fromDatabase(batch.commit());
}

// Makes this the video's main game whatever gameId held before, and always marks the video as
// reviewed. Games already in gameIds stay linked.
QCoro::Task<void> FilmGamesService::assignVideoToGame(QString teamId, QString videoId, QString gameId)
{
    QList<platform::FieldUpdate> fields;
    fields.append({platform::FieldPath{u"gameId"_s}, gameId});
    // A union adds the game only if it is not yet in the list, so assigning twice leaves one
    // entry.
    fields.append({platform::FieldPath{u"gameIds"_s}, platform::FieldValue::arrayUnion(QVariantList{gameId})});
    fields.append({platform::FieldPath{u"pendingReview"_s}, false});
    // Being signed out does not stop the call here: the missing user is handed on as no reviewer.
    fields.append({platform::FieldPath{u"reviewedBy"_s}, textOrNull(signedInUid(m_auth))});
    fields.append({platform::FieldPath{u"reviewedAt"_s}, serverTime()});
    co_await fromDatabase(videoDoc(m_firestore, teamId, videoId).update(fields));
}

// Adds a game without taking the video from its present one, unlike assignVideoToGame. What gets
// written depends on the video passed in, since the stored document is not read first.
QCoro::Task<void> FilmGamesService::linkVideoToGame(QString teamId, QString gameId, FilmVideo video)
{
    QList<platform::FieldUpdate> fields;
    fields.append({platform::FieldPath{u"gameIds"_s}, platform::FieldValue::arrayUnion(QVariantList{gameId})});
    // An existing main game is kept. A video with gameId g1 that is linked to g2 keeps g1 and
    // gains g2 in gameIds; one with no gameId takes g2 in both fields.
    if (!video.gameId) {
        fields.append({platform::FieldPath{u"gameId"_s}, gameId});
    }
    // The review fields are touched only while the review is open, so linking a reviewed video to
    // another game does not overwrite who reviewed it and when.
    if (video.pendingReview) {
        fields.append({platform::FieldPath{u"pendingReview"_s}, false});
        fields.append({platform::FieldPath{u"reviewedBy"_s}, textOrNull(signedInUid(m_auth))});
        fields.append({platform::FieldPath{u"reviewedAt"_s}, serverTime()});
    }
    co_await fromDatabase(videoDoc(m_firestore, teamId, video.id).update(fields));
}

QCoro::Task<void> FilmGamesService::unlinkVideoFromGame(QString teamId, QString gameId, FilmVideo video)
{
    const QStringList others = video.otherGameIds(gameId);
    QList<platform::FieldUpdate> fields;
    fields.append({platform::FieldPath{u"gameIds"_s}, platform::FieldValue::arrayRemove(QVariantList{gameId})});
    // gameId must not go on naming the unlinked game, or the query on gameId would still find the
    // video. Unlinking g1 from a video with gameId g1 and other game g2 writes g2, and with no
    // other game it writes null. If gameId already names g2 it is left alone.
    if (!video.gameId || *video.gameId == gameId) {
        fields.append({platform::FieldPath{u"gameId"_s}, others.isEmpty() ? QVariant() : QVariant(others.first())});
    }
    co_await fromDatabase(videoDoc(m_firestore, teamId, video.id).update(fields));

    // The game's cuts of this video go with the link. The unlink itself has succeeded, so a
    // failure here does not fail the call; it is logged so that it is not lost.
    try {
        // All three filters are needed: without the game, cuts of the same video in its other
        // games would go too, and without the video, the game's cuts of its other film would.
        // These calls skip fromDatabase because any standard exception is caught and logged below.
        const platform::QuerySnapshot cuts = co_await cutsRef(m_firestore)
                                                 .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                                 .where(u"gameId"_s, QueryOperator::Equal, gameId)
                                                 .where(u"videoId"_s, QueryOperator::Equal, video.id)
                                                 .get();
        if (!cuts.isEmpty()) {
            platform::WriteBatch batch = m_firestore.batch();
            for (const platform::DocumentSnapshot& cut : cuts) {
                batch.remove(cutsRef(m_firestore).doc(cut.id()));
            }
            co_await batch.commit();
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmService] cut clean-up after unlinking video %1 from game %2 failed (non-fatal): %3"_s.arg(
            video.id, gameId, QString::fromUtf8(error.what())));
    }
}

// ---- Upload functions ----

QCoro::Task<FilmUploadTarget> FilmGamesService::createFilmUploadUrl(FilmUploadRequest request)
{
    // Two steps can fail and each has its own handler: the call itself, whose backend error is
    // converted, and the reading of its answer. Either way the caller sees a FilmUploadException,
    // not a FilmServiceException.
    platform::FunctionsBackend* functions = m_functions;
    QVariantMap answer;
    try {
        answer = co_await functions->call(u"createFilmUploadUrl"_s, request.toMap());
    } catch (const platform::BackendError& error) {
        throw FilmUploadException::fromBackendError(error);
    }
    try {
        co_return FilmUploadTarget::fromMap(answer);
    } catch (const std::runtime_error& error) {
        // An answer the app cannot read is the function's failure, like any other.
        throw FilmUploadException(u"internal"_s, QString::fromUtf8(error.what()), std::nullopt);
    }
}

// Passes dryRun on to the function and returns its answer as it came, without checking the
// contents.
QCoro::Task<QVariantMap> FilmGamesService::reconcileMuxAssets(QString teamId, bool dryRun, QStringList assetIds)
{
    QVariantMap request{{u"teamId"_s, teamId}, {u"dryRun"_s, dryRun}};
    // With no ids the key is left out altogether instead of sending an empty list.
    if (!assetIds.isEmpty()) {
        // Turns the string list into a list of variants, the general form the request's values
        // take.
        request.insert(u"assetIds"_s, QVariant(assetIds).toList());
    }
    platform::FunctionsBackend* functions = m_functions;
    try {
        // This call passes its own timeout, where createFilmUploadUrl leaves the default in force.
        QVariantMap answer = co_await functions->call(u"reconcileMuxAssets"_s, request, kReconcileTimeout);
        co_return answer;
    } catch (const platform::BackendError& error) {
        throw FilmUploadException::fromBackendError(error);
    }
}
