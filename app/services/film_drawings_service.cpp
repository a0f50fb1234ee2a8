// FilmDrawingsService: the drawings over a game's film.

#include "film_drawings_service.h"

#include <app/services/film_service_support.h>

#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/documents/query.h>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryOperator;

namespace {

// Reads and writes annotation documents, each holding a list of strokes at one time of a video.
// The live stream and the one-time read share one query, so both ask for the same annotations in
// the same order. Creating and updating first require a signed-in user and only then write, while
// deleting makes no such check here. Strokes go to the database as a list of maps, and an update
// replaces that list as a whole.
QVariantList strokeMaps(const QList<AnnotationStroke>& strokes)
{
    QVariantList maps;
    maps.reserve(strokes.size());
    for (const AnnotationStroke& stroke : strokes) {
        maps.append(stroke.toMap());
    }
    return maps;
}

} // namespace

FilmDrawingsService::FilmDrawingsService(platform::CloudApp& app) : m_firestore(app.firestore()), m_auth(&app.auth())
{
}

// annotationsRef takes no team, so the team has to be a filter beside the game. The order by
// timeSec is set here because neither caller sorts what it gets.
platform::Query FilmDrawingsService::annotationsOfGameQuery(const QString& teamId, const QString& gameId) const
{
    return annotationsRef(m_firestore)
        .where(u"teamId"_s, QueryOperator::Equal, teamId)
        .where(u"gameId"_s, QueryOperator::Equal, gameId)
        .orderBy(u"timeSec"_s);
}

FilmSubscription FilmDrawingsService::annotationsStream(QString teamId, QString gameId, QObject* context,
                                                        OnValue<QList<FilmAnnotation>> onValue, OnError onError)
{
    return film_stream::listen<QList<FilmAnnotation>>(annotationsOfGameQuery(teamId, gameId), context,
                                                      &readDocuments<FilmAnnotation>, std::move(onValue),
                                                      std::move(onError));
}

QCoro::Task<QList<FilmAnnotation>> FilmDrawingsService::annotationsForGame(QString teamId, QString gameId)
{
    const platform::QuerySnapshot snapshot = co_await fromDatabase(annotationsOfGameQuery(teamId, gameId).get());
    co_return readAll<FilmAnnotation>(snapshot.documents());
}

QCoro::Task<QString> FilmDrawingsService::createAnnotation(QString teamId, QString gameId, QString videoId,
                                                           std::optional<QString> cutId, double timeSec,
                                                           QList<AnnotationStroke> strokes)
{
    const QString uid = requireSignedInUid(m_auth);
    // The reference has its id before anything is written, which is what lets the same id be
    // returned once the write succeeds.
    const platform::DocumentReference annotation = annotationsRef(m_firestore).doc();
    QVariantMap fields;
    fields.insert(u"teamId"_s, teamId);
    fields.insert(u"gameId"_s, gameId);
    fields.insert(u"videoId"_s, videoId);
    // Written even when the drawing is on no cut, so a new annotation does not lack the field.
    fields.insert(u"cutId"_s, textOrNull(cutId));
    fields.insert(u"timeSec"_s, timeSec);
    fields.insert(u"strokes"_s, strokeMaps(strokes));
    fields.insert(u"createdBy"_s, uid);
    fields.insert(u"updatedBy"_s, uid);
    fields.insert(u"createdAt"_s, serverTime());
    fields.insert(u"updatedAt"_s, serverTime());
    co_await fromDatabase(annotation.set(fields));
    co_return annotation.id();
}

// The given strokes replace the stored ones, so the caller passes the full list and not just the
// added strokes. An empty list leaves the annotation in place without strokes; only
// deleteAnnotation removes the document.
QCoro::Task<void> FilmDrawingsService::updateAnnotation(QString annotationId, QList<AnnotationStroke> strokes)
{
    const QString uid = requireSignedInUid(m_auth);
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"strokes"_s}, strokeMaps(strokes)});
    stampAuthor(fields, uid);
    co_await fromDatabase(annotationsRef(m_firestore).doc(annotationId).update(fields));
}

QCoro::Task<void> FilmDrawingsService::deleteAnnotation(QString annotationId)
{
    co_await fromDatabase(annotationsRef(m_firestore).doc(annotationId).remove());
}
