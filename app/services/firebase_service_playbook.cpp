// FirebaseService: the playbook's cloud documents under users/{uid} and the merge of local lists
// with them.

#include "firebase_service.h"

#include <app/services/cloud_error_text.h>
#include <app/services/document_json.h>

#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_path.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>
#include <platform/log.h>

#include <QHash>

using namespace Qt::StringLiterals;
using cloud_error_text::loggable;
using platform::BackendError;
using platform::logLine;

namespace {

// These names also serve as the `collection` argument of _writeForUser and _removeForUser, so
// reads, saves and deletes address the same place. Renaming one leaves the documents already
// stored under the old name out of reach.
const QString kPlays = u"plays"_s;
const QString kTacklePlays = u"tacklePlays"_s;
const QString kPlayGroups = u"playGroups"_s;

// Refuses an identifier that is not exactly one plain path segment, so that a stored identifier
// can never address another document than its own.
void requireSegment(const QString& id, const QString& what)
{
    // An empty reason means the identifier is usable. The throw comes before a request is made, so
    // a refused identifier leaves the cloud as it was.
    const QString reason = platform::DocumentPath::segmentError(id);
    if (!reason.isEmpty()) {
        throw BackendError(u"invalid-argument"_s, u"The %1 \"%2\" cannot name a cloud document: %3"_s.arg(what, id, reason));
    }
}

// A QHash has no stable order, so the list carries it. Every key of `byId` stands in `order`
// exactly once, and mergeById relies on that when it looks identifiers up.
template <typename T>
struct IndexedList {
    QStringList order;
    QHash<QString, T> byId;
};

// A later element with the same identifier replaces an earlier one; the identifier keeps its
// first position.
template <typename T>
IndexedList<T> indexById(const QList<T>& items)
{
    IndexedList<T> indexed;
    for (const T& item : items) {
        // The test has to come before the insert, which would make it true for every item. Items
        // a1, b1, a2 give the order a, b, with a2 stored under a.
        if (!indexed.byId.contains(item.id)) {
            indexed.order.append(item.id);
        }
        indexed.byId.insert(item.id, item);
    }
    return indexed;
}

template <typename T>
struct MergePlan {
    QList<T> merged;
    // Local copies the cloud lacks or holds older, in merged order.
    QList<T> uploads;
};

// Local identifiers in local order, then cloud-only ones in the cloud's order. For an identifier
// on both sides the cloud copy is taken unless `localWins(local, cloud)`.
template <typename T, typename LocalWins>
MergePlan<T> mergeById(const QList<T>& local, const QList<T>& cloud, LocalWins localWins)
{
    // Indexing both sides first folds duplicates, so each identifier is decided once and uploaded
    // at most once.
    const IndexedList<T> localIndex = indexById(local);
    const IndexedList<T> cloudIndex = indexById(cloud);
    QStringList ids = localIndex.order;
    for (const QString& id : cloudIndex.order) {
        if (!localIndex.byId.contains(id)) {
            ids.append(id);
        }
    }
    MergePlan<T> plan;
    // With localPlayIsNewer, local a (time 5) and b (time 3) against cloud b (time 7) and c (time
    // 1) give the ids a, b, c. The merged list is local a, cloud b, cloud c, and only a is
    // uploaded.
    for (const QString& id : ids) {
        const auto localCopy = localIndex.byId.constFind(id);
        const auto cloudCopy = cloudIndex.byId.constFind(id);
        // Each id came from one of the two indexes, so one missing locally must be in the cloud
        // and its iterator can be dereferenced. The next branch tests for a missing cloud copy
        // before calling `localWins`, which needs both copies.
        if (localCopy == localIndex.byId.cend()) {
            plan.merged.append(*cloudCopy);
        } else if (cloudCopy == cloudIndex.byId.cend() || localWins(*localCopy, *cloudCopy)) {
            plan.merged.append(*localCopy);
            plan.uploads.append(*localCopy);
        } else {
            plan.merged.append(*cloudCopy);
        }
    }
    return plan;
}

// The comparison is strict: with equal times the cloud copy is kept and no upload is made.
bool localPlayIsNewer(const Play& local, const Play& cloud)
{
    return cloud.updatedAt < local.updatedAt;
}

// Passed to mergeById as `localWins`, so the result answers whether the local copy wins, and false
// is what lets the cloud folder win. Folders only the local side has are still uploaded, because
// mergeById does not ask this function about them.
bool cloudFolderWins(const PlayGroup&, const PlayGroup&)
{
    return false;
}

// Pairs each item's identifier, which becomes the document name, with its fields. Unlike indexById
// it keeps duplicates, in the order given.
template <typename T>
QList<QPair<QString, QVariantMap>> documentsOf(const QList<T>& items)
{
    QList<QPair<QString, QVariantMap>> documents;
    documents.reserve(items.size());
    for (const T& item : items) {
        documents.append({item.id, toDocumentData(item)});
    }
    return documents;
}

} // namespace

// ---- References ----

platform::DocumentReference FirebaseService::_userDocument(const QString& uid) const
{
    // _userCollection and the three collection helpers go through here, so a user id that is not
    // one segment throws before any reference below it is built.
    requireSegment(uid, u"user id"_s);
    return _firestore().collection(u"users"_s).doc(uid);
}

platform::CollectionReference FirebaseService::_userCollection(const QString& uid, const QString& name) const
{
    return _userDocument(uid).collection(name);
}

platform::CollectionReference FirebaseService::_playsCollection(const QString& uid) const
{
    return _userCollection(uid, kPlays);
}

platform::CollectionReference FirebaseService::_tacklePlaysCollection(const QString& uid) const
{
    return _userCollection(uid, kTacklePlays);
}

platform::CollectionReference FirebaseService::_groupsCollection(const QString& uid) const
{
    return _userCollection(uid, kPlayGroups);
}

// ---- Reads ----

template <typename T>
QCoro::Task<QList<T>> FirebaseService::_readItems(platform::CollectionReference collection)
{
    const platform::QuerySnapshot snapshot = co_await _timed(collection.get());
    // Without a clock in the options the system clock is used; fromDocumentData receives it for
    // each document.
    const platform::Clock& clock = m_options.clock != nullptr ? *m_options.clock : platform::Clock::system();
    QList<T> items;
    items.reserve(snapshot.size());
    for (const platform::DocumentSnapshot& document : snapshot) {
        JsonReadResult<T> item = fromDocumentData<T>(document.data(), clock);
        if (!item.ok()) {
            // One unreadable document fails the whole read instead of being skipped. In a merge a
            // skipped document would look absent from the cloud, and the local copy would then be
            // uploaded over it.
            throw BackendError(u"data-loss"_s,
                               u"The cloud document %1 could not be read: %2"_s.arg(document.path(), item.error()));
        }
        items.append(std::move(item).value());
    }
    co_return items;
}

QCoro::Task<QList<Play>> FirebaseService::getPlays()
{
    const std::optional<QString> uid = userId();
    // Signed out gives an empty list, which a caller cannot tell from an empty collection.
    // Failures of the read itself are not caught here and reach the caller.
    if (!uid) {
        co_return QList<Play>();
    }
    QList<Play> plays = co_await _readItems<Play>(_playsCollection(*uid));
    co_return plays;
}

QCoro::Task<QList<Play>> FirebaseService::fetchTacklePlays()
{
    const std::optional<QString> uid = userId();
    if (!uid) {
        co_return QList<Play>();
    }
    QList<Play> plays = co_await _readItems<Play>(_tacklePlaysCollection(*uid));
    co_return plays;
}

QCoro::Task<QList<PlayGroup>> FirebaseService::getPlayGroups()
{
    const std::optional<QString> uid = userId();
    if (!uid) {
        co_return QList<PlayGroup>();
    }
    QList<PlayGroup> groups = co_await _readItems<PlayGroup>(_groupsCollection(*uid));
    co_return groups;
}

// ---- Single documents ----

QCoro::Task<void> FirebaseService::_writeItem(platform::CollectionReference collection, QString id, QVariantMap data)
{
    // The collection, identifier and data are taken by value because the coroutine may suspend in
    // the write, after the caller's own objects are gone.
    requireSegment(id, u"identifier"_s);
    co_await _timed(collection.doc(id).set(data));
}

QCoro::Task<void> FirebaseService::_removeItem(platform::CollectionReference collection, QString id)
{
    requireSegment(id, u"identifier"_s);
    co_await _timed(collection.doc(id).remove());
}

// Shared path of the three single saves. Without a signed-in user it completes without writing and
// without an error, and the identifier is not checked either. With one, a refused identifier or a
// failed write reaches the caller.
QCoro::Task<void> FirebaseService::_writeForUser(QString collection, QString id, QVariantMap data)
{
    const std::optional<QString> uid = userId();
    if (uid) {
        co_await _writeItem(_userCollection(*uid, collection), std::move(id), std::move(data));
    }
}

QCoro::Task<void> FirebaseService::_removeForUser(QString collection, QString id)
{
    const std::optional<QString> uid = userId();
    if (uid) {
        co_await _removeItem(_userCollection(*uid, collection), std::move(id));
    }
}

QCoro::Task<void> FirebaseService::savePlay(Play play)
{
    // The argument is converted before _writeForUser looks for a user, so the conversion runs even
    // when nothing is written.
    co_await _writeForUser(kPlays, play.id, toDocumentData(play));
}

QCoro::Task<void> FirebaseService::saveTackleToCloud(Play play)
{
    co_await _writeForUser(kTacklePlays, play.id, toDocumentData(play));
}

QCoro::Task<void> FirebaseService::savePlayGroup(PlayGroup group)
{
    co_await _writeForUser(kPlayGroups, group.id, toDocumentData(group));
}

QCoro::Task<void> FirebaseService::deletePlay(QString playId)
{
    co_await _removeForUser(kPlays, std::move(playId));
}

QCoro::Task<void> FirebaseService::deleteTackleFromCloud(QString playId)
{
    co_await _removeForUser(kTacklePlays, std::move(playId));
}

QCoro::Task<void> FirebaseService::deletePlayGroup(QString groupId)
{
    co_await _removeForUser(kPlayGroups, std::move(groupId));
}

// ---- Merge and bulk upload ----

QCoro::Task<QList<Play>> FirebaseService::syncPlays(QList<Play> local)
{
    QList<Play> merged = co_await _syncPlaysIn(std::move(local), AppMode::flag);
    co_return merged;
}

QCoro::Task<QList<Play>> FirebaseService::syncTacklePlays(QList<Play> local)
{
    QList<Play> merged = co_await _syncPlaysIn(std::move(local), AppMode::tackle);
    co_return merged;
}

// Reads the cloud list, lets mergeById decide, writes the uploads one after another and returns
// the merged list. A failed read ends it before anything is written. A failed upload also throws,
// so the caller gets no merged list, while the documents written before it stay in the cloud.
QCoro::Task<QList<Play>> FirebaseService::_syncPlaysIn(QList<Play> local, AppMode mode)
{
    // Every call of one merge goes to the user it started for.
    const std::optional<QString> uid = userId();
    // Signed out, the local list comes back untouched; even duplicates stay, since mergeById never
    // runs.
    if (!uid) {
        co_return local;
    }
    const platform::CollectionReference collection = mode == AppMode::tackle ? _tacklePlaysCollection(*uid) : _playsCollection(*uid);
    const QList<Play> cloud = co_await _readItems<Play>(collection);
    MergePlan<Play> plan = mergeById(local, cloud, &localPlayIsNewer);
    for (const Play& play : plan.uploads) {
        co_await _writeItem(collection, play.id, toDocumentData(play));
    }
    co_return plan.merged;
}

QCoro::Task<QList<PlayGroup>> FirebaseService::syncPlayGroups(QList<PlayGroup> local)
{
    const std::optional<QString> uid = userId();
    if (!uid) {
        co_return local;
    }
    const platform::CollectionReference collection = _groupsCollection(*uid);
    const QList<PlayGroup> cloud = co_await _readItems<PlayGroup>(collection);
    // Folders differ from plays only in this rule: times are not compared, so for a folder on both
    // sides the cloud copy is returned and nothing is uploaded. A changed local copy reaches the
    // cloud through savePlayGroup or uploadAllPlayGroups.
    MergePlan<PlayGroup> plan = mergeById(local, cloud, &cloudFolderWins);
    for (const PlayGroup& group : plan.uploads) {
        co_await _writeItem(collection, group.id, toDocumentData(group));
    }
    co_return plan.merged;
}

QCoro::Task<void> FirebaseService::_uploadAll(platform::CollectionReference collection,
                                              QList<QPair<QString, QVariantMap>> items)
{
    // All identifiers are checked before the first commit. Checked batch by batch, a bad one near
    // the end would be found only after earlier batches had been written.
    for (const auto& item : items) {
        requireSegment(item.first, u"identifier"_s);
    }
    // Batches commit one after another, each on its own: when one fails, the earlier ones stay
    // written and the later ones are not sent. With a batch size of 2, five items go out as 0-1,
    // 2-3 and 4. An empty list commits nothing.
    for (qsizetype start = 0; start < items.size(); start += kUploadBatchSize) {
        platform::WriteBatch batch = _firestore().batch();
        const qsizetype end = std::min<qsizetype>(items.size(), start + kUploadBatchSize);
        for (qsizetype i = start; i < end; ++i) {
            batch.set(collection.doc(items.at(i).first), items.at(i).second);
        }
        co_await _timed(batch.commit());
    }
}

// Writes the plays without reading the cloud first, so unlike syncPlays it does not compare times,
// and a newer cloud copy gets no precedence.
QCoro::Task<void> FirebaseService::uploadAllPlays(QList<Play> plays)
{
    const std::optional<QString> uid = userId();
    if (uid) {
        co_await _uploadAll(_playsCollection(*uid), documentsOf(plays));
    }
}

QCoro::Task<void> FirebaseService::uploadAllPlayGroups(QList<PlayGroup> groups)
{
    const std::optional<QString> uid = userId();
    if (uid) {
        co_await _uploadAll(_groupsCollection(*uid), documentsOf(groups));
    }
}

// ---- The user document ----

QCoro::Task<std::optional<QVariantMap>> FirebaseService::getUserPreferences()
{
    const std::optional<QString> uid = userId();
    if (!uid) {
        co_return std::nullopt;
    }
    // The reference is built inside the try, so a refused user id is logged like a failed read. No
    // user, no document and a failure all end in nullopt.
    try {
        const platform::DocumentSnapshot snapshot = co_await _timed(_userDocument(*uid).get());
        if (snapshot.exists()) {
            QVariantMap fields = snapshot.data();
            co_return fields;
        }
    } catch (const std::exception& error) {
        logLine(u"Error getting user preferences: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<void> FirebaseService::setUserPreferences(QVariantMap fields)
{
    const std::optional<QString> uid = userId();
    if (!uid) {
        co_return;
    }
    try {
        // Merge mode leaves the fields not named in `fields` as they are. A failure is only
        // logged, so unlike after savePlay a caller cannot tell from completion that the write
        // succeeded.
        co_await _timed(_userDocument(*uid).set(fields, platform::SetMode::Merge));
    } catch (const std::exception& error) {
        logLine(u"Error setting user preferences: "_s + loggable(error));
    }
}
