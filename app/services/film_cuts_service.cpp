// FilmCutsService: cuts (the plays of a game's film), their derived down tags, a team's film tags,
// the system tags and the one-time migration of legacy tags.

#include "film_cuts_service.h"

#include <app/models/film/cut_list.h>
#include <app/models/film/document_list_cache.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/system_film_tags.h>
#include <app/models/film/tag_migration.h>
#include <app/services/film_service_support.h>
#include <app/services/film_state_error.h>

#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/documents/query.h>
#include <platform/documents/transaction.h>
#include <platform/documents/write_batch.h>
#include <platform/log.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryDirection;
using platform::QueryOperator;

namespace {

// For the single read of a game's cuts. The query orders by start only, so sortCuts settles the
// order of cuts that begin at the same second.
DocumentReadResult<QList<FilmCut>> readSortedCuts(const QList<platform::DocumentSnapshot>& documents)
{
    DocumentReadResult<QList<FilmCut>> cuts = readDocuments<FilmCut>(documents);
    if (!cuts.ok()) {
        return cuts;
    }
    return sortCuts(cuts.value());
}

// A game's cuts as a live stream reads them: every value after the first decodes only the cuts
// that changed since the one before. The query orders them by start only, so they mostly come in
// sortCuts order already; where they do not, the changed run in the query's order says nothing of
// the sorted list, and the value counts as all changed.
class SortedCutsReader {
public:
    // Decodes one snapshot, brings it into sortCuts order and says which part changed. head and
    // tail count the unchanged cuts at the front and the back. Each call builds on the one before,
    // so snapshots must come in the order they arrived and from one query only.
    DocumentReadResult<ListUpdate<FilmCut>> read(const QList<platform::DocumentSnapshot>& documents)
    {
        DocumentReadResult<ListUpdate<FilmCut>> read = m_cache.readUpdate(documents);
        if (!read.ok()) {
            return read;
        }
        ListUpdate<FilmCut> update = std::move(read).value();
        // After a value in order, only the run and its two neighbours can be out of it.
        const QList<FilmCut>& cuts = update.items;
        // With head and tail both 0 the whole list may be new, and after an unsorted value the
        // unchanged parts prove nothing; in both cases the full list is checked.
        const bool runKnown = m_lastInOrder && (update.head > 0 || update.tail > 0);
        // With 10 cuts, head 4 and tail 5, the run is index 4 alone and indexes 3 to 5 are
        // checked. The bounds are clamped because a run at either end of the list has no neighbour
        // on that side. When a cut was removed and the run is empty, this still compares the two
        // cuts that now touch.
        const qsizetype checkFrom = runKnown ? std::max<qsizetype>(update.head - 1, 0) : 0;
        const qsizetype checkTo = runKnown ? std::min(update.runEnd() + 1, cuts.size()) : cuts.size();
        const bool inOrder = std::is_sorted(cuts.cbegin() + checkFrom, cuts.cbegin() + checkTo, cutComesBefore);
        if (!inOrder) {
            update.items = sortCuts(update.items);
        }
        // A reader applies head and tail to the list it got last. If that one or this one was
        // re-sorted, its positions differ from the query's, so both go to 0 and the whole list
        // counts as changed.
        if (!inOrder || !m_lastInOrder) {
            update.head = 0;
            update.tail = 0;
        }
        // Set only after the test above, which needs the state of the previous value.
        m_lastInOrder = inOrder;
        return update;
    }

private:
    DocumentListCache<FilmCut> m_cache;
    // Whether the last value delivered came in sortCuts order (none came yet: no).
    bool m_lastInOrder = false;
};

// A team counts as migrated when its stored version is at least this one, so raising the number
// makes migrateLegacyTags run once more for every team.
constexpr int kMigrationVersion = 1;

// Stored seconds are compared with what a plan wrote; both went through the same double.
bool sameTime(const QVariant& stored, double expected)
{
    // A missing field cannot be converted and so never matches. 12.5 and 12.5000001 count as the
    // same time, 12.5 and 12.51 do not.
    return stored.canConvert<double>() && std::abs(stored.toDouble() - expected) < 1e-6;
}

// Undoing a split reads every cut it touched first and goes on only while they are as the split
// left them: each new cut still there, not deleted and on its span, and the split cut still
// ending at the split point. Then it deletes the new cuts and gives the split cut its old end
// back (and takes the side away that the split gave it), all in one commit. Any other coach's
// change in between fails it with the reason, and nothing is written.
QCoro::Task<void> revertCutPlanIn(platform::Transaction& transaction, platform::DocumentStore store, QString uid,
                                  QStringList newCutIds, CutPlan plan, bool clearSplitSide)
{
    // The ids and spans are walked side by side below, so unequal lengths would compare a cut with
    // the wrong span or read past the end.
    if (newCutIds.size() != plan.spans.size()) {
        throw FilmStateError(u"the split's plays don't match its plan"_s);
    }
    QList<platform::DocumentReference> created;
    // Only reads happen in this loop. Transactions want all reads before the first write, so the
    // references are collected here and removed further down.
    for (qsizetype i = 0; i < newCutIds.size(); ++i) {
        const platform::DocumentReference cut = cutsRef(store).doc(newCutIds.at(i));
        const platform::DocumentSnapshot snapshot = co_await transaction.get(cut);
        if (!snapshot.exists()) {
            throw FilmStateError(u"a play of the split is gone"_s);
        }
        const QVariantMap data = snapshot.data();
        // Deleting a cut normally just sets this flag, so an existing document is not enough. A
        // missing flag reads as false.
        if (data.value(u"deleted"_s).toBool()) {
            throw FilmStateError(u"a play of the split was deleted"_s);
        }
        const TimeSpan& span = plan.spans.at(i);
        if (!sameTime(data.value(u"startSec"_s), span.start) || !sameTime(data.value(u"endSec"_s), span.end)) {
            throw FilmStateError(u"a play of the split was trimmed"_s);
        }
        created.append(cut);
    }
    std::optional<platform::DocumentReference> split;
    // A plan that split no cut, such as one filling a gap, has nothing to restore, and undoing it
    // just removes the new cuts.
    if (plan.splitCutId && plan.previousEnd && !plan.spans.isEmpty()) {
        split = cutsRef(store).doc(*plan.splitCutId);
        const platform::DocumentSnapshot snapshot = co_await transaction.get(*split);
        if (!snapshot.exists()) {
            throw FilmStateError(u"the split play is gone"_s);
        }
        // The split point is the start of the first new span, the same value commitCutPlan wrote
        // as the split cut's end. For a cut of 10 to 30 split at 18, this expects 18 and the
        // update below puts 30 back.
        if (!sameTime(snapshot.data().value(u"endSec"_s), plan.spans.first().start)) {
            throw FilmStateError(u"the split play no longer ends at the split"_s);
        }
    }
    for (const platform::DocumentReference& cut : std::as_const(created)) {
        transaction.remove(cut);
    }
    if (split) {
        QList<FieldUpdate> fields;
        fields.append({FieldPath{u"endSec"_s}, *plan.previousEnd});
        // An empty QVariant writes null, the value a cut without a side has.
        if (clearSplitSide) {
            fields.append({FieldPath{u"side"_s}, QVariant()});
        }
        // The undo is stamped like any other edit, so the cut shows who made it last.
        stampAuthor(fields, uid);
        transaction.update(*split, fields);
    }
}

// Only real numbers count: 1 and 1.0 pass, while a missing version or the text "1" means the
// migration still has to run.
bool isMigrated(const QVariant& version)
{
    const int type = version.typeId();
    const bool isNumber = type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double;
    return isNumber && version.toDouble() >= kMigrationVersion;
}

} // namespace

// The sign-in state is held by pointer, so it must outlive the service; in return each operation
// sees who is signed in at that moment.
FilmCutsService::FilmCutsService(platform::CloudApp& app) : m_firestore(app.firestore()), m_auth(&app.auth()) {}

// ---- Cuts ----

platform::Query FilmCutsService::cutsOfGameQuery(const QString& teamId, const QString& gameId) const
{
    // Shared by the live stream and the single read so that both see the same cuts. It does not
    // filter on "deleted", so cuts with that flag are part of the result.
    return cutsRef(m_firestore)
        .where(u"teamId"_s, QueryOperator::Equal, teamId)
        .where(u"gameId"_s, QueryOperator::Equal, gameId)
        .orderBy(u"startSec"_s);
}

// The plain form of cutsUpdateStream: it drops the change information and hands on the whole
// sorted list.
FilmSubscription FilmCutsService::cutsStream(QString teamId, QString gameId, QObject* context,
                                             OnValue<QList<FilmCut>> onValue, OnError onError)
{
    OnValue<ListUpdate<FilmCut>> onUpdate;
    // An empty handler is passed on empty. Wrapped in the lambda it would look callable and then
    // call nothing.
    if (onValue) {
        onUpdate = [onValue = std::move(onValue)](const ListUpdate<FilmCut>& update) { onValue(update.items); };
    }
    return cutsUpdateStream(std::move(teamId), std::move(gameId), context, std::move(onUpdate), std::move(onError));
}

FilmSubscription FilmCutsService::cutsUpdateStream(QString teamId, QString gameId, QObject* context,
                                                   OnValue<ListUpdate<FilmCut>> onValue, OnError onError)
{
    // Each subscription gets its own reader, since the cache belongs to one sequence of snapshots.
    // The shared pointer makes copies of the lambda use the same cache instead of each starting
    // afresh.
    auto reader = std::make_shared<SortedCutsReader>();
    auto read = [reader](const QList<platform::DocumentSnapshot>& documents) { return reader->read(documents); };
    return film_stream::listen<ListUpdate<FilmCut>>(cutsOfGameQuery(teamId, gameId), context, std::move(read),
                                                    std::move(onValue), std::move(onError));
}

QCoro::Task<QList<FilmCut>> FilmCutsService::cutsForGame(QString teamId, QString gameId)
{
    const platform::QuerySnapshot snapshot = co_await fromDatabase(cutsOfGameQuery(teamId, gameId).get());
    // Decodes everything with readSortedCuts; a single read has no earlier value to build on.
    co_return valueOf(readSortedCuts(snapshot.documents()));
}

FilmSubscription FilmCutsService::teamCutsStream(QString teamId, QObject* context, OnValue<QList<FilmCut>> onValue,
                                                 OnError onError)
{
    // No order is asked for and none is made, so callers that need one have to sort.
    const platform::Query query = cutsRef(m_firestore).where(u"teamId"_s, QueryOperator::Equal, teamId);
    return film_stream::listen<QList<FilmCut>>(query, context, &readDocuments<FilmCut>, std::move(onValue),
                                               std::move(onError));
}

// The answer follows the order of the ids, not that of the database. For b, a, x, b with x missing
// it is b, a, b. An empty list of ids sends no query.
QCoro::Task<QList<FilmCut>> FilmCutsService::cutsByIds(QStringList ids)
{
    QHash<QString, FilmCut> found;
    // An "in" query takes a limited number of values, so the ids go out in chunks, one after the
    // other; a failed chunk fails the whole call.
    for (qsizetype start = 0; start < ids.size(); start += kIdQueryLimit) {
        QVariantList chunk;
        for (const QString& id : ids.mid(start, kIdQueryLimit)) {
            chunk.append(id);
        }
        const platform::Query query = cutsRef(m_firestore).where(FieldPath::documentId(), QueryOperator::In, chunk);
        const platform::QuerySnapshot snapshot = co_await fromDatabase(query.get());
        for (const FilmCut& cut : readAll<FilmCut>(snapshot.documents())) {
            found.insert(cut.id, cut);
        }
    }
    // The query results come in no order the caller asked for, so the list is rebuilt from the
    // hash.
    QList<FilmCut> cuts;
    for (const QString& id : std::as_const(ids)) {
        if (const auto it = found.constFind(id); it != found.cend()) {
            cuts.append(it.value());
        }
    }
    co_return cuts;
}

// Writes only the fields the update sets and leaves the others as stored, so two people editing
// different fields of a cut don't undo each other.
QCoro::Task<void> FilmCutsService::updateCut(QString cutId, CutUpdate update)
{
    const QString uid = requireSignedInUid(m_auth);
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
        // Replaces the whole tag list; the caller has to include the tags that should stay.
        fields.append({FieldPath{u"tags"_s}, *update.tags});
    }
    if (update.deleted) {
        // A flag rather than a removal: the document stays and false brings the cut back.
        fields.append({FieldPath{u"deleted"_s}, *update.deleted});
    }
    // Clearing needs its own switch, because an unset side means "leave it alone". If both are
    // set, clearing wins; the pinned down and the play link below work the same way.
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
    if (update.unlinkPlay) {
        fields.append({FieldPath{u"playId"_s}, QVariant()});
    } else if (update.playId) {
        fields.append({FieldPath{u"playId"_s}, *update.playId});
    }
    // Added even when no other field is set, so every call leaves its author on the cut.
    stampAuthor(fields, uid);
    co_await fromDatabase(cutsRef(m_firestore).doc(cutId).update(fields));
}

// Writes a plan in one batch: shortening the split cut and creating the new ones succeed or fail
// together, so the film never shows overlapping halves. Splitting a cut of 10 to 30 at 18 sets its
// end to 18 and adds a cut of 18 to 30.
QCoro::Task<QStringList> FilmCutsService::commitCutPlan(QString teamId, QString gameId, QString videoId, CutPlan plan,
                                                        QStringList tags, std::optional<QString> fillSide,
                                                        std::optional<QString> splitSide)
{
    const QString uid = requireSignedInUid(m_auth);
    platform::WriteBatch batch = m_firestore.batch();
    // first() needs at least one span, and without a new cut there is no split point to shorten
    // to.
    if (plan.splitCutId && !plan.spans.isEmpty()) {
        QList<FieldUpdate> fields;
        fields.append({FieldPath{u"endSec"_s}, plan.spans.first().start});
        if (splitSide) {
            fields.append({FieldPath{u"side"_s}, *splitSide});
        }
        stampAuthor(fields, uid);
        batch.update(cutsRef(m_firestore).doc(*plan.splitCutId), fields);
    }
    // Filled in the order of the spans. revertCutPlan pairs the ids with the spans by position, so
    // this order must not change.
    QStringList ids;
    for (qsizetype i = 0; i < plan.spans.size(); ++i) {
        const TimeSpan& span = plan.spans.at(i);
        // The id exists before the write, so it can be collected now although the batch is sent
        // later.
        const platform::DocumentReference cut = cutsRef(m_firestore).doc();
        ids.append(cut.id());
        QVariantMap fields;
        fields.insert(u"teamId"_s, teamId);
        fields.insert(u"gameId"_s, gameId);
        fields.insert(u"videoId"_s, videoId);
        fields.insert(u"startSec"_s, span.start);
        fields.insert(u"endSec"_s, span.end);
        fields.insert(u"name"_s, QString());
        fields.insert(u"tags"_s, tags);
        // Just the first cut of a plan that fills a gap takes the given side; the others start
        // without one.
        fields.insert(u"side"_s, plan.fillsGap && i == 0 ? textOrNull(fillSide) : QVariant());
        // Null means not pinned, the same value that unpinning writes in updateCut.
        fields.insert(u"downPinned"_s, QVariant());
        fields.insert(u"createdBy"_s, uid);
        fields.insert(u"updatedBy"_s, uid);
        fields.insert(u"createdAt"_s, serverTime());
        fields.insert(u"updatedAt"_s, serverTime());
        batch.set(cut, fields);
    }
    co_await fromDatabase(batch.commit());
    // Reached only after the commit went through, so the ids never name cuts that were not
    // written.
    co_return ids;
}

// Takes the ids commitCutPlan returned together with the same plan. clearSplitSide belongs with a
// commit that gave the split cut a side; otherwise the cut would lose one it had before.
QCoro::Task<void> FilmCutsService::revertCutPlan(QStringList newCutIds, CutPlan plan, bool clearSplitSide)
{
    const QString uid = requireSignedInUid(m_auth);
    // The store and the user id are handed in because revertCutPlanIn is a free function. The id
    // is fetched first, so every attempt of the transaction writes as the same user.
    QCoro::Task<void> transaction =
        m_firestore.runTransaction(&revertCutPlanIn, m_firestore, uid, newCutIds, plan, clearSplitSide);
    co_await fromDatabase(std::move(transaction));
}

QCoro::Task<qint64> FilmCutsService::syncDownTags(QString teamId, QString gameId)
{
    const std::optional<QString> uid = signedInUid(m_auth);
    // Nobody signed in is no error here: the answer is 0 and the cuts are not even read.
    if (!uid) {
        co_return 0;
    }
    const QList<FilmCut> cuts = co_await cutsForGame(teamId, gameId);
    // Goes on to the overload that takes cuts, so both ways of calling compute the tags alike.
    QCoro::Task<qint64> sync = syncDownTags(cuts);
    co_return co_await std::move(sync);
}

// For callers that already hold the game's cuts, which saves the read. The tags are worked out
// from this list as a whole, so it should be complete and current.
QCoro::Task<qint64> FilmCutsService::syncDownTags(QList<FilmCut> cuts)
{
    const std::optional<QString> uid = signedInUid(m_auth);
    if (!uid) {
        co_return 0;
    }
    QCoro::Task<qint64> write = writeDownTags(downChainWrites(cuts));
    co_return co_await std::move(write);
}

// Gives back how many cuts were written, 0 for an empty list. Each write replaces a cut's full tag
// list.
QCoro::Task<qint64> FilmCutsService::writeDownTags(QList<CutTagsWrite> writes)
{
    const std::optional<QString> uid = signedInUid(m_auth);
    if (!uid) {
        co_return 0;
    }
    // A batch holds a limited number of writes. Each one is atomic but the series is not: if a
    // later batch fails, the earlier ones stay written.
    for (qsizetype start = 0; start < writes.size(); start += kBatchLimit) {
        platform::WriteBatch batch = m_firestore.batch();
        for (const CutTagsWrite& write : writes.mid(start, kBatchLimit)) {
            QList<FieldUpdate> fields;
            fields.append({FieldPath{u"tags"_s}, write.tags});
            stampAuthor(fields, *uid);
            batch.update(cutsRef(m_firestore).doc(write.id), fields);
        }
        co_await fromDatabase(batch.commit());
    }
    co_return writes.size();
}

// ---- Film tags ----

FilmSubscription FilmCutsService::filmTagsStream(QString teamId, QObject* context, OnValue<QList<FilmTag>> onValue,
                                                 OnError onError)
{
    // Sorted by label in the database, so the list reaches onValue without further sorting.
    const platform::Query query = filmTagsRef(m_firestore, teamId).orderBy(u"label"_s);
    return film_stream::listen<QList<FilmTag>>(query, context, &readDocuments<FilmTag>, std::move(onValue),
                                               std::move(onError));
}

// The tag gets a new id on each call, so adding the same label twice makes two tags.
QCoro::Task<QString> FilmCutsService::addCustomTag(QString teamId, QString label)
{
    const platform::DocumentReference tag = filmTagsRef(m_firestore, teamId).doc();
    QVariantMap fields;
    fields.insert(u"label"_s, label.trimmed());
    fields.insert(u"isDefault"_s, false);
    fields.insert(u"createdAt"_s, serverTime());
    co_await fromDatabase(tag.set(fields));
    co_return tag.id();
}

// Can be called repeatedly: the tags have fixed ids, so a second run writes to the same documents.
// Merge leaves their other fields as they are.
QCoro::Task<void> FilmCutsService::ensureSystemTags(QString teamId)
{
    platform::WriteBatch batch = m_firestore.batch();
    for (const SystemFilmTag& tag : systemTagLabels) {
        QVariantMap fields;
        fields.insert(u"label"_s, QString(tag.label));
        fields.insert(u"isDefault"_s, true);
        fields.insert(u"system"_s, true);
        batch.set(filmTagsRef(m_firestore, teamId).doc(QString(tag.id)), fields, platform::SetMode::Merge);
    }
    co_await fromDatabase(batch.commit());
}

// Works in an order that allows a restart: check the marker, rewrite the cuts, remove the old
// tags, then write the marker. When it has nothing to do, the result carries the reason and
// nothing is written.
QCoro::Task<TagMigrationResult> FilmCutsService::migrateLegacyTags(QString teamId)
{
    const std::optional<QString> uid = signedInUid(m_auth);
    if (!uid) {
        co_return TagMigrationResult{{}, 0, u"not signed in"_s};
    }
    const platform::DocumentReference marker =
        teamDoc(m_firestore, teamId).collection(u"filmMeta"_s).doc(u"tagMigration"_s);
    const platform::DocumentSnapshot stored = co_await fromDatabase(marker.get());
    if (isMigrated(stored.get(u"version"_s))) {
        co_return TagMigrationResult{{}, 0, u"already migrated"_s};
    }

    const platform::QuerySnapshot tagDocuments = co_await fromDatabase(filmTagsRef(m_firestore, teamId).get());
    const QList<FilmTag> tags = readAll<FilmTag>(tagDocuments.documents());
    // Built from the tag documents themselves, so they have to stay until every cut has been
    // rewritten.
    const QHash<QString, QString> legacy = legacyTagMap(tags);
    // In the order the tags were read, so that runs over equal data log equal lines.
    QStringList legacyIds;
    for (const FilmTag& tag : tags) {
        if (legacy.contains(tag.id)) {
            legacyIds.append(tag.id);
        }
    }

    qint64 rewritten = 0;
    if (!legacyIds.isEmpty()) {
        // A cut with old tags from two chunks is found by both queries. Its first rewrite already
        // handles all its old tags, as the map covers every chunk, so the second find is skipped
        // and not counted.
        QSet<QString> handled;
        platform::WriteBatch batch = m_firestore.batch();
        int pending = 0;
        // "array-contains-any" takes a limited number of values, hence one query per chunk of ids.
        for (qsizetype start = 0; start < legacyIds.size(); start += kAnyQueryLimit) {
            QVariantList chunk;
            for (const QString& id : legacyIds.mid(start, kAnyQueryLimit)) {
                chunk.append(id);
            }
            const platform::Query query = cutsRef(m_firestore)
                                              .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                              .where(u"tags"_s, QueryOperator::ArrayContainsAny, chunk);
            const platform::QuerySnapshot found = co_await fromDatabase(query.get());
            for (const FilmCut& cut : readAll<FilmCut>(found.documents())) {
                if (handled.contains(cut.id)) {
                    continue;
                }
                handled.insert(cut.id);
                const std::optional<CutTagMigration> migrated = migrateCutTags(cut.tags, legacy, cut.downPinned);
                // No result means the cut's tags need no change, so it is neither written nor
                // counted.
                if (!migrated) {
                    continue;
                }
                QList<FieldUpdate> fields;
                fields.append({FieldPath{u"tags"_s}, migrated->tags});
                // The pinned down is written only when the migration yields one; otherwise the
                // stored value stays.
                if (migrated->downPinned) {
                    fields.append({FieldPath{u"downPinned"_s}, qint64(*migrated->downPinned)});
                }
                fields.append({FieldPath{u"updatedBy"_s}, *uid});
                fields.append({FieldPath{u"updatedAt"_s}, serverTime()});
                batch.update(cutsRef(m_firestore).doc(cut.id), fields);
                ++rewritten;
                // Sent as soon as the batch is full. A committed batch takes no more writes, so a
                // new one follows and the count starts over.
                if (++pending == kBatchLimit) {
                    co_await fromDatabase(batch.commit());
                    batch = m_firestore.batch();
                    pending = 0;
                }
            }
            // Sends the rest of this chunk before the next query, so after the loop no rewrite is
            // still waiting when the tags are removed.
            if (pending > 0) {
                co_await fromDatabase(batch.commit());
                batch = m_firestore.batch();
                pending = 0;
            }
        }
        // Removed only now that no cut needs them. Had they gone first, a failed run could not
        // rebuild the map and the remaining cuts would keep ids of tags that no longer exist.
        for (qsizetype start = 0; start < legacyIds.size(); start += kBatchLimit) {
            platform::WriteBatch removal = m_firestore.batch();
            for (const QString& id : legacyIds.mid(start, kBatchLimit)) {
                removal.remove(filmTagsRef(m_firestore, teamId).doc(id));
            }
            co_await fromDatabase(removal.commit());
        }
    }

    // Written last: a run that failed part-way runs again in full.
    QVariantMap record;
    // Also written when no old tags were found, so the next call stops at the marker instead of
    // reading all tags again.
    record.insert(u"version"_s, kMigrationVersion);
    record.insert(u"at"_s, serverTime());
    record.insert(u"by"_s, *uid);
    record.insert(u"tagsRemoved"_s, legacyIds);
    record.insert(u"cutsRewritten"_s, rewritten);
    co_await fromDatabase(marker.set(record, platform::SetMode::Merge));

    platform::logLine(u"[FilmService] tag migration v%1 team=%2 removed=[%3] rewrote=%4 plays"_s.arg(kMigrationVersion)
                          .arg(teamId, legacyIds.join(u", "_s))
                          .arg(rewritten));
    // An empty reason tells the caller that the migration ran, even if it removed and rewrote
    // nothing.
    co_return TagMigrationResult{legacyIds, rewritten, std::nullopt};
}
