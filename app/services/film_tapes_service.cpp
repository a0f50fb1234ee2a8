// FilmTapesService: teaching tapes, their recorded takes, and the user's marks of seen tapes.

#include "film_tapes_service.h"

#include <app/models/film/tape_sections.h>
#include <app/services/film_service_support.h>

#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/documents/query.h>
#include <platform/documents/transaction.h>

#include <exception>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryDirection;
using platform::QueryOperator;

FilmTapesService::FilmTapesService(platform::CloudApp& app) : m_firestore(app.firestore()), m_auth(&app.auth()) {}

// ---- Tapes ----

QCoro::Task<QString> FilmTapesService::createTape(QString teamId, QString title, QStringList cutIds, QString mode)
{
    const QString uid = requireSignedInUid(m_auth);
    // The reference exists before the write, and its id is returned only once the write has
    // succeeded.
    const platform::DocumentReference tape = tapesRef(m_firestore).doc();
    // A new tape starts with one untitled section that holds all its cuts. The same ids are also
    // stored flat in "cutIds", and whoever changes one of the two fields must write the other with
    // it.
    const TapeSection main{u"main"_s, QString(), cutIds};
    QVariantMap fields;
    fields.insert(u"teamId"_s, teamId);
    fields.insert(u"title"_s, title.trimmed());
    fields.insert(u"cutIds"_s, cutIds);
    fields.insert(u"sections"_s, storedSections({main}));
    fields.insert(u"mode"_s, mode);
    fields.insert(u"published"_s, false);
    // An explicit null, the same value setTapePublished writes when a tape is withdrawn.
    fields.insert(u"publishedAt"_s, QVariant());
    fields.insert(u"notes"_s, QString());
    fields.insert(u"createdBy"_s, uid);
    fields.insert(u"createdAt"_s, serverTime());
    fields.insert(u"updatedAt"_s, serverTime());
    co_await fromDatabase(tape.set(fields));
    co_return tape.id();
}

// Only the fields named here change. Being an update and not a set, it fails for a tape that does
// not exist instead of creating a partial one.
QCoro::Task<void> FilmTapesService::updateTape(QString tapeId, QString title, QString notes)
{
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"title"_s}, title.trimmed()});
    fields.append({FieldPath{u"notes"_s}, notes.trimmed()});
    fields.append({FieldPath{u"updatedAt"_s}, serverTime()});
    co_await fromDatabase(tapesRef(m_firestore).doc(tapeId).update(fields));
}

QCoro::Task<void> FilmTapesService::setTapePublished(QString tapeId, bool published)
{
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"published"_s}, published});
    // Publishing stamps a new time on each call, so a tape published again moves to the top of
    // publishedTapesStream. Withdrawing clears the time together with the flag.
    fields.append({FieldPath{u"publishedAt"_s}, published ? serverTime() : QVariant()});
    fields.append({FieldPath{u"updatedAt"_s}, serverTime()});
    co_await fromDatabase(tapesRef(m_firestore).doc(tapeId).update(fields));
}

// The caller's list replaces the stored sections whole, without reading them first;
// addCutsToSection is the one that merges into what is stored. The flat ids are derived from the
// same list in the same write, so the two fields agree.
QCoro::Task<void> FilmTapesService::updateTapeSections(QString tapeId, QList<TapeSection> sections)
{
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"sections"_s}, storedSections(sections)});
    fields.append({FieldPath{u"cutIds"_s}, flattenSections(sections)});
    fields.append({FieldPath{u"updatedAt"_s}, serverTime()});
    co_await fromDatabase(tapesRef(m_firestore).doc(tapeId).update(fields));
}

QCoro::Task<void> FilmTapesService::addCutsToTape(QString tapeId, QStringList cutIds)
{
    co_await addCutsToSection(tapeId, std::nullopt, cutIds);
}

// The body of the transaction that addCutsToSection runs. It is static and works only from its
// arguments and from what it reads through the transaction, so it leaves nothing behind in the
// service if it is run again.
QCoro::Task<void> FilmTapesService::_addCutsIn(platform::Transaction& transaction, platform::DocumentReference tape,
                                               std::optional<QString> sectionId, QStringList cutIds)
{
    // Read through the transaction and not directly, so that the merge below and its write belong
    // to the same atomic step.
    const platform::DocumentSnapshot snapshot = co_await transaction.get(tape);
    // A missing tape reads as an empty map; the update below then fails "not-found".
    const QVariantMap data = snapshot.exists() ? snapshot.data() : QVariantMap();
    const QVariant storedIds = data.value(u"cutIds"_s);
    QStringList stored;
    // Anything but a list reads as no ids, and entries that are not strings are dropped, so a
    // malformed field does not stop the edit.
    if (storedIds.typeId() == QMetaType::QVariantList) {
        for (const QVariant& id : storedIds.toList()) {
            if (id.typeId() == QMetaType::QString) {
                stored.append(id.toString());
            }
        }
    }
    QList<TapeSection> sections = valueOf(sectionsFromDoc(data.value(u"sections"_s), stored));
    // No section is passed on as an empty id, which falls back to the last section. With cuts a
    // and b on the tape, adding b and c appends only c.
    sections = addPlaysToSection(sections, sectionId.value_or(QString()), cutIds);
    // Written even when every cut was already on the tape, so "updatedAt" moves and the tape rises
    // in allTapesStream all the same.
    QList<FieldUpdate> fields;
    fields.append({FieldPath{u"sections"_s}, storedSections(sections)});
    fields.append({FieldPath{u"cutIds"_s}, flattenSections(sections)});
    fields.append({FieldPath{u"updatedAt"_s}, serverTime()});
    // Not awaited: the update is handed to the transaction and takes effect with its commit.
    transaction.update(tape, fields);
}

QCoro::Task<void> FilmTapesService::addCutsToSection(QString tapeId, std::optional<QString> sectionId,
                                                    QStringList cutIds)
{
    QCoro::Task<void> transaction =
        m_firestore.runTransaction(&FilmTapesService::_addCutsIn, tapesRef(m_firestore).doc(tapeId), sectionId, cutIds);
    co_await fromDatabase(std::move(transaction));
}

// Removes the tape document alone. Takes are documents of their own, tied to the tape by "tapeId",
// and are not touched here.
QCoro::Task<void> FilmTapesService::deleteTape(QString tapeId)
{
    co_await fromDatabase(tapesRef(m_firestore).doc(tapeId).remove());
}

FilmSubscription FilmTapesService::tapeStream(QString tapeId, QObject* context,
                                              OnValue<std::optional<FilmTape>> onValue, OnError onError)
{
    auto read = [](const platform::DocumentSnapshot& snapshot) { return readOptionalDocument<FilmTape>(snapshot); };
    return film_stream::listen<std::optional<FilmTape>>(tapesRef(m_firestore).doc(tapeId), context, std::move(read),
                                                        std::move(onValue), std::move(onError));
}

FilmSubscription FilmTapesService::allTapesStream(QString teamId, QObject* context, OnValue<QList<FilmTape>> onValue,
                                                  OnError onError)
{
    // The order relies on each tape edit in this class stamping "updatedAt"; a new edit method has
    // to do the same, or its tape keeps its old place.
    const platform::Query query = tapesRef(m_firestore)
                                      .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                      .orderBy(u"updatedAt"_s, QueryDirection::Descending);
    return film_stream::listen<QList<FilmTape>>(query, context, &readDocuments<FilmTape>, std::move(onValue),
                                                std::move(onError));
}

FilmSubscription FilmTapesService::publishedTapesStream(QString teamId, QObject* context,
                                                        OnValue<QList<FilmTape>> onValue, OnError onError)
{
    // Sorted by publication, so changing the title or the cuts of a published tape does not move
    // it.
    const platform::Query query = tapesRef(m_firestore)
                                      .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                      .where(u"published"_s, QueryOperator::Equal, true)
                                      .orderBy(u"publishedAt"_s, QueryDirection::Descending);
    return film_stream::listen<QList<FilmTape>>(query, context, &readDocuments<FilmTape>, std::move(onValue),
                                                std::move(onError));
}

FilmSubscription FilmTapesService::tapesSeenStream(QObject* context, OnValue<TapesSeen> onValue, OnError onError)
{
    // The user is looked up once, when the stream is opened. A later sign-in or change of user
    // does not redirect it; the caller has to open a new stream.
    const std::optional<QString> uid = signedInUid(m_auth);
    if (!uid) {
        // Delivered from the event loop and not during this call, so the caller already holds the
        // subscription when the value arrives, as with a database stream.
        return FilmSubscription::once(context, [onValue] {
            if (onValue) {
                onValue(TapesSeen());
            }
        });
    }
    auto read = [](const platform::DocumentSnapshot& snapshot) {
        // A user document that does not exist yet is read as an empty map, so the listener still
        // gets a value.
        return TapesSeen::fromUserDoc(snapshot.path(), snapshot.exists() ? snapshot.data() : QVariantMap());
    };
    return film_stream::listen<TapesSeen>(userDoc(m_firestore, *uid), context, std::move(read), std::move(onValue),
                                          std::move(onError));
}

QCoro::Task<void> FilmTapesService::markTapeSeen(QString tapeId)
{
    const std::optional<QString> uid = signedInUid(m_auth);
    if (!uid) {
        co_return;
    }
    QVariantMap seen;
    // With the merge below, this one-entry map adds or renews the mark of this tape and leaves the
    // marks of other tapes in place.
    seen.insert(tapeId, serverTime());
    QVariantMap fields;
    fields.insert(u"filmTapesSeen"_s, seen);
    // Without the merge mode, set would replace the whole user document with this single field.
    // Unlike an update, it also works when the document does not exist yet.
    co_await fromDatabase(userDoc(m_firestore, *uid).set(fields, platform::SetMode::Merge));
}

QCoro::Task<void> FilmTapesService::dismissTapesBanner()
{
    const std::optional<QString> uid = signedInUid(m_auth);
    if (!uid) {
        co_return;
    }
    QVariantMap fields;
    // Kept in a field apart from the tape marks, so dismissing the banner marks no tape as seen.
    fields.insert(u"tapesBannerSeenAt"_s, serverTime());
    co_await fromDatabase(userDoc(m_firestore, *uid).set(fields, platform::SetMode::Merge));
}

// ---- Takes ----

platform::Query FilmTapesService::takesOfTapeQuery(const QString& tapeId) const
{
    // Shared by takesStream and takesForTape so that both give the same takes in the same order.
    // Takes with an equal "order" follow their creation time.
    return takesRef(m_firestore)
        .where(u"tapeId"_s, QueryOperator::Equal, tapeId)
        .orderBy(u"order"_s)
        .orderBy(u"createdAt"_s);
}

FilmSubscription FilmTapesService::takesStream(QString tapeId, QObject* context, OnValue<QList<FilmTapeTake>> onValue,
                                               OnError onError)
{
    return film_stream::listen<QList<FilmTapeTake>>(takesOfTapeQuery(tapeId), context, &readDocuments<FilmTapeTake>,
                                                    std::move(onValue), std::move(onError));
}

QCoro::Task<QList<FilmTapeTake>> FilmTapesService::takesForTape(QString tapeId)
{
    // Reads once and keeps no listener; unlike deleteTake, a failure here reaches the caller.
    const platform::QuerySnapshot snapshot = co_await fromDatabase(takesOfTapeQuery(tapeId).get());
    co_return readAll<FilmTapeTake>(snapshot.documents());
}

QCoro::Task<void> FilmTapesService::deleteTake(FilmTapeTake take)
{
    if (!take.videoId.isEmpty()) {
        try {
            // The two removals are separate writes and not one transaction. The video goes first
            // because the take is what names it: if removing the take then fails, the take still
            // lists its video id and a second call can go through both steps again. Awaiting
            // inside the try block is what lets the failure be caught here.
            co_await videoDoc(m_firestore, take.teamId, take.videoId).remove();
        } catch (const std::exception&) {
            // The take goes even when its video cannot.
        }
    }
    try {
        co_await takesRef(m_firestore).doc(take.id).remove();
    } catch (const std::exception&) {
        // Never fails: a take that stays is shown again and can be deleted again.
    }
}
