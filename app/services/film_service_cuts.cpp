// FilmService: cuts (the plays of a game's film), their derived down tags, and the drawings over
// the film.

#include "film_service.h"

#include <app/models/film/cut_list.h>
#include <app/models/film/film_downs.h>
#include <app/services/film_service_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>

#include <QHash>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryOperator;

namespace {

// Shared by the live stream and the one-time read, so both give the cuts of a game in the same
// order. A failed read is passed on before any sorting.
DocumentReadResult<QList<FilmCut>> readSortedCuts(const QList<platform::DocumentSnapshot>& documents)
{
    DocumentReadResult<QList<FilmCut>> cuts = readDocuments<FilmCut>(documents);
    if (!cuts.ok()) {
        return cuts;
    }
    return sortCuts(cuts.value());
}

// The author's stamp of every cut and drawing write.
void stamp(QList<FieldUpdate>& fields, const QString& uid)
{
    fields.append({FieldPath{u"updatedBy"_s}, uid});
    fields.append({FieldPath{u"updatedAt"_s}, serverTime()});
}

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

// The one definition of "the cuts of a game", used by cutsStream and cutsForGame so that they
// cannot drift apart. It does not filter on the "deleted" field that updateCut writes.
platform::Query FilmService::cutsOfGameQuery(const QString& teamId, const QString& gameId) const
{
    return cutsRef()
        .where(u"teamId"_s, QueryOperator::Equal, teamId)
        .where(u"gameId"_s, QueryOperator::Equal, gameId)
        .orderBy(u"startSec"_s);
}

FilmSubscription FilmService::cutsStream(QString teamId, QString gameId, QObject* context,
                                         OnValue<QList<FilmCut>> onValue, OnError onError)
{
    return film_stream::listen<QList<FilmCut>>(cutsOfGameQuery(teamId, gameId), context, &readSortedCuts,
                                               std::move(onValue), std::move(onError));
}

QCoro::Task<QList<FilmCut>> FilmService::cutsForGame(QString teamId, QString gameId)
{
    const platform::QuerySnapshot snapshot = co_await fromDatabase(cutsOfGameQuery(teamId, gameId).get());
    co_return valueOf(readSortedCuts(snapshot.documents()));
}

// Covers all games of the team and, unlike cutsStream, neither asks the database for an order nor
// sorts afterwards; a caller that needs an order has to make it.
FilmSubscription FilmService::teamCutsStream(QString teamId, QObject* context, OnValue<QList<FilmCut>> onValue,
                                             OnError onError)
{
    const platform::Query query = cutsRef().where(u"teamId"_s, QueryOperator::Equal, teamId);
    return film_stream::listen<QList<FilmCut>>(query, context, &readDocuments<FilmCut>, std::move(onValue),
                                               std::move(onError));
}

// Answers the cuts in the order of the ids given, not the order the database finds them in.
// Unknown ids are skipped and repeated ids repeat: b, a, b, x with no cut x gives b, a, b. No ids
// means no query.
QCoro::Task<QList<FilmCut>> FilmService::cutsByIds(QStringList ids)
{
    QHash<QString, FilmCut> found;
    // An "in" query takes a limited number of values, so the ids go in chunks, one query after
    // another. With a limit of 10, 23 ids would make chunks of 10, 10 and 3; mid() shortens the
    // last one by itself.
    for (qsizetype start = 0; start < ids.size(); start += kIdQueryLimit) {
        QVariantList chunk;
        for (const QString& id : ids.mid(start, kIdQueryLimit)) {
            chunk.append(id);
        }
        const platform::Query query = cutsRef().where(FieldPath::documentId(), QueryOperator::In, chunk);
        const platform::QuerySnapshot snapshot = co_await fromDatabase(query.get());
        for (const FilmCut& cut : readAll<FilmCut>(snapshot.documents())) {
            found.insert(cut.id, cut);
        }
    }
    QList<FilmCut> cuts;
    for (const QString& id : std::as_const(ids)) {
        if (const auto it = found.constFind(id); it != found.cend()) {
            cuts.append(it.value());
        }
    }
    co_return cuts;
}

// A partial update: a member of the update left unset leaves its field in the document untouched.
// Clearing a field therefore needs a flag of its own, clearSide or unpin.
QCoro::Task<void> FilmService::updateCut(QString cutId, CutUpdate update)
{
    const QString uid = _requireUid();
    QList<FieldUpdate> fields;
    if (update.startSec) {
        fields.append({FieldPath{u"startSec"_s}, *update.startSec});
    }
    if (update.endSec) {
        fields.append({FieldPath{u"endSec"_s}, *update.endSec});
    }
    if (update.name) {
        fields.append({FieldPath{u"name"_s}, update.name->trimmed()});
    }
    if (update.tags) {
        fields.append({FieldPath{u"tags"_s}, *update.tags});
    }
    if (update.deleted) {
        fields.append({FieldPath{u"deleted"_s}, *update.deleted});
    }
    // The flag wins if a side is given as well. An empty QVariant is written as null, which
    // differs from leaving the field out of the update.
    if (update.clearSide) {
        fields.append({FieldPath{u"side"_s}, QVariant()});
    } else if (update.side) {
        fields.append({FieldPath{u"side"_s}, *update.side});
    }
    if (update.unpin) {
        fields.append({FieldPath{u"downPinned"_s}, QVariant()});
    } else if (update.downPinned) {
        fields.append({FieldPath{u"downPinned"_s}, qint64(*update.downPinned)});
    }
    // Added whatever else changed, so even an update with nothing set records who wrote and when.
    stamp(fields, uid);
    co_await fromDatabase(cutsRef().doc(cutId).update(fields));
}

// Writes the plan as one batch, so the shortened cut and the new cuts appear together or not at
// all. Keep the returned ids and the plan: revertCutPlan needs both. A plan without spans changes
// no cut and returns no ids.
QCoro::Task<QStringList> FilmService::commitCutPlan(QString teamId, QString gameId, QString videoId, CutPlan plan,
                                                    QStringList tags, std::optional<QString> fillSide,
                                                    std::optional<QString> splitSide)
{
    const QString uid = _requireUid();
    platform::WriteBatch batch = m_firestore.batch();
    if (plan.splitCutId && !plan.spans.isEmpty()) {
        QList<FieldUpdate> fields;
        // The existing cut now ends where the first new one starts. A cut from 10 to 30 with a
        // first span of 18 to 30 becomes 10 to 18, so the two do not overlap.
        fields.append({FieldPath{u"endSec"_s}, plan.spans.first().start});
        if (splitSide) {
            fields.append({FieldPath{u"side"_s}, *splitSide});
        }
        stamp(fields, uid);
        batch.update(cutsRef().doc(*plan.splitCutId), fields);
    }
    QStringList ids;
    for (qsizetype i = 0; i < plan.spans.size(); ++i) {
        const TimeSpan& span = plan.spans.at(i);
        // The id is chosen locally, before the commit, which is how it can be collected for the
        // caller.
        const platform::DocumentReference cut = cutsRef().doc();
        ids.append(cut.id());
        QVariantMap fields;
        fields.insert(u"teamId"_s, teamId);
        fields.insert(u"gameId"_s, gameId);
        fields.insert(u"videoId"_s, videoId);
        fields.insert(u"startSec"_s, span.start);
        fields.insert(u"endSec"_s, span.end);
        fields.insert(u"name"_s, QString());
        fields.insert(u"tags"_s, tags);
        // The side applies only to the first span of a plan that fills a gap; every other new cut
        // starts with a null side.
        fields.insert(u"side"_s, plan.fillsGap && i == 0 ? textOrNull(fillSide) : QVariant());
        fields.insert(u"downPinned"_s, QVariant());
        fields.insert(u"createdBy"_s, uid);
        fields.insert(u"updatedBy"_s, uid);
        fields.insert(u"createdAt"_s, serverTime());
        fields.insert(u"updatedAt"_s, serverTime());
        batch.set(cut, fields);
    }
    // The ids are returned only once the commit has succeeded; a failure leaves through the await.
    co_await fromDatabase(batch.commit());
    co_return ids;
}

// Undoes commitCutPlan, given the ids it returned and the same plan. The new cuts are removed
// outright, not marked deleted, in the same batch that gives the split cut its former end, so the
// film never shows a gap or an overlap in between.
QCoro::Task<void> FilmService::revertCutPlan(QStringList newCutIds, CutPlan plan)
{
    const QString uid = _requireUid();
    platform::WriteBatch batch = m_firestore.batch();
    for (const QString& id : std::as_const(newCutIds)) {
        batch.remove(cutsRef().doc(id));
    }
    // A plan that split no cut, or that carries no former end, has only the new cuts to remove.
    if (plan.splitCutId && plan.previousEnd) {
        QList<FieldUpdate> fields;
        fields.append({FieldPath{u"endSec"_s}, *plan.previousEnd});
        stamp(fields, uid);
        batch.update(cutsRef().doc(*plan.splitCutId), fields);
    }
    co_await fromDatabase(batch.commit());
}

// Recomputes the derived tags from all cuts of the game and answers how many cuts were written.
// Signed out, it returns 0 without reading anything, where the other cut writes here go through
// _requireUid.
QCoro::Task<qint64> FilmService::syncDownTags(QString teamId, QString gameId)
{
    const std::optional<QString> uid = _uid();
    if (!uid) {
        co_return 0;
    }
    const QList<FilmCut> cuts = co_await cutsForGame(teamId, gameId);
    const QList<CutTagsWrite> writes = downChainWrites(cuts);
    // A batch holds a limited number of writes, so a long list is committed in parts. Each part is
    // atomic only in itself: if the second fails, the first stays written.
    for (qsizetype start = 0; start < writes.size(); start += kBatchLimit) {
        platform::WriteBatch batch = m_firestore.batch();
        for (const CutTagsWrite& write : writes.mid(start, kBatchLimit)) {
            QList<FieldUpdate> fields;
            fields.append({FieldPath{u"tags"_s}, write.tags});
            stamp(fields, *uid);
            batch.update(cutsRef().doc(write.id), fields);
        }
        co_await fromDatabase(batch.commit());
    }
    co_return writes.size();
}

// ---- Drawings ----

platform::Query FilmService::annotationsOfGameQuery(const QString& teamId, const QString& gameId) const
{
    // Ordered by the moment in the film. The stream and the one-time read below add no sort of
    // their own, so this order is the one callers see.
    return annotationsRef()
        .where(u"teamId"_s, QueryOperator::Equal, teamId)
        .where(u"gameId"_s, QueryOperator::Equal, gameId)
        .orderBy(u"timeSec"_s);
}

FilmSubscription FilmService::annotationsStream(QString teamId, QString gameId, QObject* context,
                                                OnValue<QList<FilmAnnotation>> onValue, OnError onError)
{
    return film_stream::listen<QList<FilmAnnotation>>(annotationsOfGameQuery(teamId, gameId), context,
                                                      &readDocuments<FilmAnnotation>, std::move(onValue),
                                                      std::move(onError));
}

QCoro::Task<QList<FilmAnnotation>> FilmService::annotationsForGame(QString teamId, QString gameId)
{
    const platform::QuerySnapshot snapshot = co_await fromDatabase(annotationsOfGameQuery(teamId, gameId).get());
    co_return readAll<FilmAnnotation>(snapshot.documents());
}

QCoro::Task<QString> FilmService::createAnnotation(QString teamId, QString gameId, QString videoId,
                                                   std::optional<QString> cutId, double timeSec,
                                                   QList<AnnotationStroke> strokes)
{
    const QString uid = _requireUid();
    const platform::DocumentReference annotation = annotationsRef().doc();
    QVariantMap fields;
    fields.insert(u"teamId"_s, teamId);
    fields.insert(u"gameId"_s, gameId);
    fields.insert(u"videoId"_s, videoId);
    // A drawing need not belong to a cut; without one the field is stored through textOrNull and
    // not left out.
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

// Replaces all strokes, so the caller passes the full drawing, including strokes that did not
// change. The moment, the cut and the creator stay as they were.
QCoro::Task<void> FilmService::updateAnnotation(QString annotationId, QList<AnnotationStroke> strokes)
{
    const QString uid = _requireUid();
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"strokes"_s}, strokeMaps(strokes)});
    stamp(fields, uid);
    co_await fromDatabase(annotationsRef().doc(annotationId).update(fields));
}

// Removes the document for good, unlike a cut's "deleted" field, which can be set back.
QCoro::Task<void> FilmService::deleteAnnotation(QString annotationId)
{
    co_await fromDatabase(annotationsRef().doc(annotationId).remove());
}
