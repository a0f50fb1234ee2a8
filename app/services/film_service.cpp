// FilmService: construction, the references of the document layout, the user's own team and the
// games.

#include "film_service.h"

#include <app/services/film_service_support.h>

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/transaction.h>
#include <platform/documents/write_batch.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::QueryDirection;
using platform::QueryOperator;

FilmService::FilmService(platform::CloudApp& app) : m_app(&app), m_firestore(app.firestore()), m_playback(app) {}

// ---- Who and where ----

std::optional<QString> FilmService::_uid() const
{
    if (m_app == nullptr) {
        return std::nullopt;
    }
    const std::optional<platform::AuthUser> user = m_app->auth().currentUser();
    if (!user || user->uid.isEmpty()) {
        return std::nullopt;
    }
    return user->uid;
}

QString FilmService::_requireUid() const
{
    const std::optional<QString> uid = _uid();
    if (!uid) {
        throw FilmServiceException::notSignedIn();
    }
    return *uid;
}

platform::DocumentReference FilmService::teamDoc(const QString& teamId) const
{
    return m_firestore.collection(u"teams"_s).doc(teamId);
}

platform::CollectionReference FilmService::videosRef(const QString& teamId) const
{
    return teamDoc(teamId).collection(u"videos"_s);
}

platform::DocumentReference FilmService::videoDoc(const QString& teamId, const QString& videoId) const
{
    return videosRef(teamId).doc(videoId);
}

platform::CollectionReference FilmService::gamesRef(const QString& teamId) const
{
    return teamDoc(teamId).collection(u"games"_s);
}

platform::CollectionReference FilmService::cloudClipsRef(const QString& teamId, const QString& gameId) const
{
    return gamesRef(teamId).doc(gameId).collection(u"clips"_s);
}

platform::CollectionReference FilmService::playlistsRef(const QString& teamId) const
{
    return teamDoc(teamId).collection(u"playlists"_s);
}

platform::CollectionReference FilmService::filmTagsRef(const QString& teamId) const
{
    return teamDoc(teamId).collection(u"filmTags"_s);
}

platform::CollectionReference FilmService::cutsRef() const
{
    return m_firestore.collection(u"filmCuts"_s);
}

platform::CollectionReference FilmService::tapesRef() const
{
    return m_firestore.collection(u"filmTapes"_s);
}

platform::CollectionReference FilmService::takesRef() const
{
    return m_firestore.collection(u"filmTapeTakes"_s);
}

platform::CollectionReference FilmService::annotationsRef() const
{
    return m_firestore.collection(u"filmAnnotations"_s);
}

platform::DocumentReference FilmService::watchSummaryDoc(const QString& teamId, const QString& gameId) const
{
    return m_firestore.collection(u"filmWatch"_s).doc(teamId).collection(u"summary"_s).doc(gameId);
}

platform::DocumentReference FilmService::filmTeamLedgerDoc(const QString& teamId) const
{
    return m_firestore.collection(u"filmTeams"_s).doc(teamId);
}

platform::DocumentReference FilmService::userDoc(const QString& uid) const
{
    return m_firestore.collection(u"users"_s).doc(uid);
}

// ---- Own team ----

QCoro::Task<QString> FilmService::_ensureTeamIn(platform::Transaction& transaction, platform::DocumentStore store,
                                                 QString uid, QString sport)
{
    const platform::DocumentReference user = store.collection(u"users"_s).doc(uid);
    const platform::DocumentSnapshot snapshot = co_await transaction.get(user);
    const QVariant stored = snapshot.get(u"filmTeamId"_s);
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
    transaction.set(user, userFields, platform::SetMode::Merge);
    co_return team.id();
}

QCoro::Task<QString> FilmService::ensureFilmTeam(QString sport)
{
    const std::optional<QString> uid = _uid();
    if (!uid) {
        throw FilmServiceException::state(u"ensureFilmTeam requires a signed-in user"_s);
    }
    QCoro::Task<QString> transaction = m_firestore.runTransaction(&FilmService::_ensureTeamIn, m_firestore, *uid, sport);
    co_return co_await fromDatabase(std::move(transaction));
}

// ---- Games ----

QCoro::Task<QString> FilmService::createGame(QString teamId, QString mode, QString opponent, QString season, QString week)
{
    const platform::DocumentReference game = gamesRef(teamId).doc();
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

FilmSubscription FilmService::gamesStream(QString teamId, std::optional<QString> mode, QObject* context,
                                          OnValue<QList<Game>> onValue, OnError onError)
{
    const platform::Query query = gamesRef(teamId).orderBy(u"createdAt"_s, QueryDirection::Descending);
    auto read = [mode](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<Game>> {
        DocumentReadResult<QList<Game>> games = readDocuments<Game>(documents);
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

QCoro::Task<std::optional<Game>> FilmService::getGame(QString teamId, QString gameId)
{
    const platform::DocumentSnapshot snapshot = co_await fromDatabase(gamesRef(teamId).doc(gameId).get());
    if (!snapshot.exists()) {
        co_return std::nullopt;
    }
    co_return valueOf(readDocument<Game>(snapshot));
}

QCoro::Task<void> FilmService::setGameCurrentSide(QString teamId, QString gameId, std::optional<QString> side)
{
    QVariantMap fields;
    fields.insert(u"currentSide"_s, textOrNull(side));
    co_await fromDatabase(gamesRef(teamId).doc(gameId).update(fields));
}

QCoro::Task<void> FilmService::setGameStickyTags(QString teamId, QString gameId, QStringList tags)
{
    QVariantMap fields;
    fields.insert(u"stickyTags"_s, tags);
    co_await fromDatabase(gamesRef(teamId).doc(gameId).update(fields));
}

QCoro::Task<void> FilmService::deleteGame(QString teamId, QString gameId)
{
    const platform::QuerySnapshot clips = co_await fromDatabase(cloudClipsRef(teamId, gameId).get());
    QList<platform::DocumentReference> doomed;
    for (const platform::DocumentSnapshot& clip : clips) {
        doomed.append(cloudClipsRef(teamId, gameId).doc(clip.id()));
    }
    // The game goes last, with the last clips: until then a failed batch can be tried again.
    doomed.append(gamesRef(teamId).doc(gameId));
    for (qsizetype start = 0; start < doomed.size(); start += kBatchLimit) {
        platform::WriteBatch batch = m_firestore.batch();
        for (const platform::DocumentReference& document : doomed.mid(start, kBatchLimit)) {
            batch.remove(document);
        }
        co_await fromDatabase(batch.commit());
    }
}
