#pragma once

#include <app/models/film/annotation_stroke.h>
#include <app/models/film/film_annotation.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <platform/documents/document_store.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class AuthBackend;
class CloudApp;
class Query;
} // namespace platform

// The drawings over a game's film (annotations: strokes at a moment of a video, perhaps on a
// cut). It holds the document store and the authentication of one cloud app and nothing else, so
// edits go straight to the database and come back to every open screen through the live streams.
//
// Rules every operation keeps:
// - Every time it writes is the database's server time; nothing comes from the local clock.
// - createAnnotation and updateAnnotation record their author: with nobody signed in they fail
//   with the state error "not signed in" before anything is read or written. Every other
//   operation writes as whoever is signed in and the backend's access rules decide (a refusal
//   fails with "permission-denied").
// - No query sets a limit. Streams deliver a whole new value per database snapshot.
// - Failures reach the caller as FilmServiceException (streams: their error handler).
class FilmDrawingsService {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    explicit FilmDrawingsService(platform::CloudApp& app);

    // By timeSec.
    FilmSubscription annotationsStream(QString teamId, QString gameId, QObject* context,
                                       OnValue<QList<FilmAnnotation>> onValue, OnError onError = {});
    QCoro::Task<QList<FilmAnnotation>> annotationsForGame(QString teamId, QString gameId);
    QCoro::Task<QString> createAnnotation(QString teamId, QString gameId, QString videoId, std::optional<QString> cutId,
                                          double timeSec, QList<AnnotationStroke> strokes);
    QCoro::Task<void> updateAnnotation(QString annotationId, QList<AnnotationStroke> strokes);
    QCoro::Task<void> deleteAnnotation(QString annotationId);

private:
    platform::Query annotationsOfGameQuery(const QString& teamId, const QString& gameId) const;

    platform::DocumentStore m_firestore;
    // Held weakly: an operation that outlives the backend finds nobody signed in.
    QPointer<const platform::AuthBackend> m_auth;
};
