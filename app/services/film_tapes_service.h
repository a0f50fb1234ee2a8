#pragma once

#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/tape_section.h>
#include <app/models/film/tapes_seen.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <platform/documents/document_store.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class AuthBackend;
class CloudApp;
class DocumentReference;
class Query;
class Transaction;
} // namespace platform

// Teaching tapes (a team's cuts gathered in sections, published to its players), their recorded
// takes, and the signed-in user's marks of seen tapes. It holds the document store and the
// authentication of one cloud app and nothing else, so edits go straight to the database and come
// back to every open screen through the live streams.
//
// Rules every operation keeps:
// - Every time it writes is the database's server time; nothing comes from the local clock.
// - createTape records its author: with nobody signed in it fails with the state error "not
//   signed in" before anything is read or written. The tape marks are the signed-in user's own
//   (see there). Every other operation writes as whoever is signed in and the backend's access
//   rules decide (a refusal fails with "permission-denied").
// - Names typed by users (titles, notes) are trimmed before they are written.
// - No query sets a limit. Streams deliver a whole new value per database snapshot.
// - Failures reach the caller as FilmServiceException (streams: their error handler) unless an
//   operation says it ignores them.
class FilmTapesService {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    explicit FilmTapesService(platform::CloudApp& app);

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

private:
    platform::Query takesOfTapeQuery(const QString& tapeId) const;

    static QCoro::Task<void> _addCutsIn(platform::Transaction& transaction, platform::DocumentReference tape,
                                        std::optional<QString> sectionId, QStringList cutIds);

    platform::DocumentStore m_firestore;
    // Held weakly: an operation that outlives the backend finds nobody signed in.
    QPointer<const platform::AuthBackend> m_auth;
};
