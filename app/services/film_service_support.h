#pragma once

#include <app/models/film/document_read_result.h>
#include <app/models/film/read_documents.h>
#include <app/services/film_service_exception.h>

#include <platform/auth/auth_backend.h>
#include <platform/backend_error.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/document_store.h>
#include <platform/documents/document_write.h>
#include <platform/documents/field_path.h>
#include <platform/documents/field_value.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>

// What the film services share and keep to themselves: their limits, who is signed in, where the
// film room's documents live, and how failures and values come out of the database.
namespace film_service_support {

// Batches hold at most kBatchLimit writes, id queries at most kIdQueryLimit ids and
// array-contains-any queries at most kAnyQueryLimit values; larger inputs run in consecutive
// chunks, one after another, each chunk all or nothing.
inline constexpr int kBatchLimit = 400;
inline constexpr int kIdQueryLimit = 30;
inline constexpr int kAnyQueryLimit = 10;

// ---- Who ----

// The signed-in user's id; none when nobody is signed in, and once the backend's authentication
// is gone (a service's operation still running when the backend closed).
inline std::optional<QString> signedInUid(const QPointer<const platform::AuthBackend>& auth)
{
    if (!auth) {
        return std::nullopt;
    }
    const std::optional<platform::AuthUser> user = auth->currentUser();
    if (!user || user->uid.isEmpty()) {
        return std::nullopt;
    }
    return user->uid;
}

// The signed-in user's id, for operations that record their author; signed out, the state error
// "not signed in" before anything is read or written.
inline QString requireSignedInUid(const QPointer<const platform::AuthBackend>& auth)
{
    const std::optional<QString> uid = signedInUid(auth);
    if (!uid) {
        throw FilmServiceException::notSignedIn();
    }
    return *uid;
}

// ---- Where ----

inline platform::DocumentReference teamDoc(const platform::DocumentStore& store, const QString& teamId)
{
    return store.collection(QStringLiteral("teams")).doc(teamId);
}

inline platform::CollectionReference videosRef(const platform::DocumentStore& store, const QString& teamId)
{
    return teamDoc(store, teamId).collection(QStringLiteral("videos"));
}

inline platform::DocumentReference videoDoc(const platform::DocumentStore& store, const QString& teamId,
                                            const QString& videoId)
{
    return videosRef(store, teamId).doc(videoId);
}

inline platform::CollectionReference gamesRef(const platform::DocumentStore& store, const QString& teamId)
{
    return teamDoc(store, teamId).collection(QStringLiteral("games"));
}

inline platform::CollectionReference cloudClipsRef(const platform::DocumentStore& store, const QString& teamId,
                                                   const QString& gameId)
{
    return gamesRef(store, teamId).doc(gameId).collection(QStringLiteral("clips"));
}

inline platform::CollectionReference playlistsRef(const platform::DocumentStore& store, const QString& teamId)
{
    return teamDoc(store, teamId).collection(QStringLiteral("playlists"));
}

inline platform::CollectionReference filmTagsRef(const platform::DocumentStore& store, const QString& teamId)
{
    return teamDoc(store, teamId).collection(QStringLiteral("filmTags"));
}

inline platform::CollectionReference cutsRef(const platform::DocumentStore& store)
{
    return store.collection(QStringLiteral("filmCuts"));
}

inline platform::CollectionReference tapesRef(const platform::DocumentStore& store)
{
    return store.collection(QStringLiteral("filmTapes"));
}

inline platform::CollectionReference takesRef(const platform::DocumentStore& store)
{
    return store.collection(QStringLiteral("filmTapeTakes"));
}

inline platform::CollectionReference annotationsRef(const platform::DocumentStore& store)
{
    return store.collection(QStringLiteral("filmAnnotations"));
}

inline platform::DocumentReference watchSummaryDoc(const platform::DocumentStore& store, const QString& teamId,
                                                   const QString& gameId)
{
    return store.collection(QStringLiteral("filmWatch")).doc(teamId).collection(QStringLiteral("summary")).doc(gameId);
}

inline platform::DocumentReference filmTeamLedgerDoc(const platform::DocumentStore& store, const QString& teamId)
{
    return store.collection(QStringLiteral("filmTeams")).doc(teamId);
}

inline platform::DocumentReference userDoc(const platform::DocumentStore& store, const QString& uid)
{
    return store.collection(QStringLiteral("users")).doc(uid);
}

// ---- Database calls and values ----

// Awaits a database call; its failure comes out as a FilmServiceException of kind Database.
template <typename T>
QCoro::Task<T> fromDatabase(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T value = co_await std::move(task);
            co_return value;
        }
    } catch (const platform::BackendError& error) {
        throw FilmServiceException::fromBackend(error);
    }
}

// The value read, or the reader's failure thrown as a FilmServiceException of kind Document.
template <typename T>
T valueOf(DocumentReadResult<T> read)
{
    if (!read.ok()) {
        throw FilmServiceException::fromRead(read.error());
    }
    return std::move(read).value();
}

template <typename T>
QList<T> readAll(const QList<platform::DocumentSnapshot>& documents)
{
    return valueOf(readDocuments<T>(documents));
}

inline QVariant serverTime()
{
    return platform::FieldValue::serverTimestamp();
}

// Text, or null for none.
inline QVariant textOrNull(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// The author's stamp of every cut and drawing write.
inline void stampAuthor(QList<platform::FieldUpdate>& fields, const QString& uid)
{
    fields.append({platform::FieldPath{QStringLiteral("updatedBy")}, uid});
    fields.append({platform::FieldPath{QStringLiteral("updatedAt")}, serverTime()});
}

} // namespace film_service_support
