/*
 * Reads and writes a team's call sheets and call sheet templates as documents under the team's own
 * document. The two streams turn query results into typed lists and leave out documents that do
 * not read, so one bad document does not empty the list. New sheets and templates are written
 * whole under a fresh id, while edits go through _update(), which changes only the named fields
 * and adds a new "updatedAt". That stamp also sets the order in which callSheetsStream() delivers
 * sheets.
 */
#include "call_sheet_service.h"

#include <app/models/call_sheet/slot_count.h>
#include <app/models/film/document_reader.h>
#include <app/models/film/read_documents.h>
#include <app/services/film_service_support.h>
#include <app/services/film_state_error.h>

#include <platform/cloud_app.h>
#include <platform/documents/field_path.h>
#include <platform/documents/field_value.h>
#include <platform/documents/query.h>
#include <platform/log.h>

#include <QHash>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace film_service_support;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::QueryDirection;

namespace {

// The versions of the documents a stream has logged as unreadable, by path: a document is logged
// again only once it has changed.
using LoggedUnreadable = QHash<QString, qint64>;

// Every document that `wanted` does not pass over and that reads, in result order; one that does
// not read is left out and logged (once per version of it).
template <typename T>
QList<T> readSkippingUnreadable(const QList<platform::DocumentSnapshot>& documents, LoggedUnreadable& logged,
                                const std::function<bool(const QVariantMap&)>& wanted = {})
{
    QList<T> items;
    items.reserve(documents.size());
    // Built afresh for each result, so a document that reads again or has left the result is
    // forgotten, and the table does not grow without end.
    LoggedUnreadable stillUnreadable;
    for (const platform::DocumentSnapshot& document : documents) {
        if (wanted && !wanted(document.data())) {
            continue;
        }
        DocumentReadResult<T> read = T::fromDoc(document.id(), document.data());
        if (read.ok()) {
            items.append(std::move(read).value());
            continue;
        }
        const auto seen = logged.constFind(document.path());
        // Logs a path not seen in the last result, or seen at another version: unreadable at
        // version 5 it is logged once, stays silent while results repeat version 5, and is logged
        // again at version 6.
        if (seen == logged.cend() || seen.value() != document.version()) {
            const QString error = read.error().inDocument(QString()).message();
            platform::logLine(u"[CallSheetService] Skipped unreadable document "_s + document.path() + u": "_s + error);
        }
        stillUnreadable.insert(document.path(), document.version());
    }
    logged = std::move(stillUnreadable);
    return items;
}

// The fields of a new template. The name is trimmed, and a blank one becomes "My template": "  Red
// zone " is stored as "Red zone", and "   " as "My template".
QVariantMap templateData(const QString& teamId, const QString& name, const QList<TemplateColumn>& columns,
                         const QList<ColorConcept>& colorKey)
{
    QVariantList columnMaps;
    columnMaps.reserve(columns.size());
    for (const TemplateColumn& column : columns) {
        columnMaps.append(column.toMap());
    }
    const QString trimmed = name.trimmed();
    return {{u"name"_s, trimmed.isEmpty() ? u"My template"_s : trimmed},
            {u"ownerTeamId"_s, teamId},
            {u"columns"_s, columnMaps},
            {u"colorKey"_s, colorKeyToList(colorKey)},
            {u"createdAt"_s, serverTime()}};
}

// Addresses a single slot inside the "slots" map, so an update leaves the other slots alone. No
// entry means that the slot's field is deleted, not stored as null.
FieldUpdate slotUpdate(const QString& slotKey, const std::optional<SlotEntry>& entry)
{
    return {FieldPath{u"slots"_s, slotKey}, entry ? QVariant(entry->toMap()) : platform::FieldValue::deleteField()};
}

// Uses the server's time, so that edits from devices with differing clocks still sort correctly.
FieldUpdate stampUpdate()
{
    return {FieldPath{u"updatedAt"_s}, serverTime()};
}

} // namespace

CallSheetService::CallSheetService(platform::CloudApp& app) : m_firestore(app.firestore()) {}

CallSheetService::CallSheetService(platform::DocumentStore store) : m_firestore(std::move(store)) {}

// ---- Addresses ----

platform::CollectionReference CallSheetService::callSheetsRef(const QString& teamId) const
{
    return teamDoc(m_firestore, teamId).collection(u"callSheets"_s);
}

platform::DocumentReference CallSheetService::callSheetDoc(const QString& teamId, const QString& sheetId) const
{
    return callSheetsRef(teamId).doc(sheetId);
}

platform::CollectionReference CallSheetService::templatesRef(const QString& teamId) const
{
    return teamDoc(m_firestore, teamId).collection(u"callSheetTemplates"_s);
}

// ---- Sheets ----

FilmSubscription CallSheetService::callSheetsStream(QString teamId, QString mode, QObject* context,
                                                    OnValue<QList<CallSheet>> onValue, OnError onError)
{
    // The latest change comes first. Creating, duplicating and _update() all write this field.
    const platform::Query query = callSheetsRef(teamId).orderBy(u"updatedAt"_s, QueryDirection::Descending);
    // Shared with the reader below, which keeps it from one result to the next. Each stream has
    // its own table, so two streams over the same sheets each log a bad document.
    auto logged = std::make_shared<LoggedUnreadable>();
    // A sheet of another mode is passed over before it is read (half of a team's sheets, usually);
    // one whose mode is not text is read, so that its failure is logged.
    auto ofMode = [mode](const QVariantMap& data) {
        const QVariant stored = data.value(u"mode"_s);
        if (!DocumentReader::isText(stored) && !DocumentReader::isAbsent(stored)) {
            return true;
        }
        const QString text = stored.toString();
        // A sheet with a missing or empty mode counts as "flag": the flag stream reads it and the
        // tackle stream passes it over.
        return (text.isEmpty() ? u"flag"_s : text) == mode;
    };
    auto read = [mode, logged, ofMode](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<CallSheet>> {
        QList<CallSheet> kept;
        for (CallSheet& sheet : readSkippingUnreadable<CallSheet>(documents, *logged, ofMode)) {
            // ofMode judged the raw field and lets a mode that is not text through; this compares
            // the mode as it was read, so only sheets of the asked mode are delivered.
            if (sheet.mode == mode) {
                kept.append(std::move(sheet));
            }
        }
        return kept;
    };
    return film_stream::listen<QList<CallSheet>>(query, context, std::move(read), std::move(onValue), std::move(onError));
}

// A sheet that does not exist gives an empty optional, not an error; duplicateCallSheet() turns
// that into one.
QCoro::Task<std::optional<CallSheet>> CallSheetService::getCallSheet(QString teamId, QString sheetId)
{
    const platform::DocumentSnapshot snapshot = co_await fromDatabase(callSheetDoc(teamId, sheetId).get());
    std::optional<CallSheet> sheet = valueOf(readOptionalDocument<CallSheet>(snapshot));
    co_return sheet;
}

QCoro::Task<QString> CallSheetService::createCallSheet(QString teamId, QString templateId, QString mode,
                                                      QString opponent, QString week, QList<ColorConcept> colorKey)
{
    // doc() without an id makes a reference with a new one before anything is written. The id is
    // returned only once the write has succeeded.
    const platform::DocumentReference reference = callSheetsRef(teamId).doc();
    const QVariantMap data{{u"teamId"_s, teamId},
                           {u"templateId"_s, templateId},
                           {u"name"_s, QString()},
                           {u"opponent"_s, opponent.trimmed()},
                           {u"week"_s, week.trimmed()},
                           {u"mode"_s, mode},
                           {u"slots"_s, QVariantMap()},
                           {u"colorKey"_s, colorKeyToList(colorKey)},
                           {u"slotCounts"_s, QVariantMap()},
                           {u"overrides"_s, QVariantMap()},
                           {u"createdAt"_s, serverTime()},
                           {u"updatedAt"_s, serverTime()}};
    co_await fromDatabase(reference.set(data));
    const QString id = reference.id();
    co_return id;
}

// Reads the sheet and writes it back under a new id, so the copy holds what CallSheet's toMap()
// gives, not the raw document. A sheet titled "Week 3" is copied as "Week 3 (copy)".
QCoro::Task<QString> CallSheetService::duplicateCallSheet(QString teamId, QString sheetId)
{
    const std::optional<CallSheet> sheet = co_await getCallSheet(teamId, sheetId);
    if (!sheet) {
        throw FilmStateError(u"Call sheet "_s + sheetId + u" not found"_s);
    }
    const platform::DocumentReference reference = callSheetsRef(teamId).doc();
    QVariantMap data = sheet->toMap();
    data.insert(u"name"_s, QString(sheet->title() + u" (copy)"_s));
    // Both times replace the original's, so the copy counts as new and sorts to the top of the
    // list.
    data.insert(u"createdAt"_s, serverTime());
    data.insert(u"updatedAt"_s, serverTime());
    co_await fromDatabase(reference.set(data));
    const QString id = reference.id();
    co_return id;
}

QCoro::Task<void> CallSheetService::deleteCallSheet(QString teamId, QString sheetId)
{
    co_await fromDatabase(callSheetDoc(teamId, sheetId).remove());
}

// ---- Partial updates ----

QCoro::Task<void> CallSheetService::_update(QString teamId, QString sheetId, QList<FieldUpdate> fields)
{
    // The stamp travels in the same update as the fields, so a change and its time are stored
    // together or not at all. Every partial write below must go through here to keep the order
    // right.
    fields.append(stampUpdate());
    co_await fromDatabase(callSheetDoc(teamId, sheetId).update(fields));
}

QCoro::Task<void> CallSheetService::writeSlot(QString teamId, QString sheetId, QString slotKey,
                                              std::optional<SlotEntry> entry)
{
    QList<FieldUpdate> fields{slotUpdate(slotKey, entry)};
    co_await _update(teamId, sheetId, fields);
}

QCoro::Task<void> CallSheetService::writeGroupSlots(QString teamId, QString sheetId,
                                                    QMap<QString, std::optional<SlotEntry>> changes)
{
    // All the changes go into one update, so moving an entry cannot stop halfway: an entry for
    // slot a and none for slot b become one set, one deletion and the stamp. An empty map writes
    // the stamp alone.
    QList<FieldUpdate> fields;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        fields.append(slotUpdate(it.key(), it.value()));
    }
    co_await _update(teamId, sheetId, fields);
}

QCoro::Task<void> CallSheetService::writeSlotCount(QString teamId, QString sheetId, QString groupKey, int count,
                                                   QStringList deleteSlotKeys)
{
    // Refused before anything is written: 0 and kMaxSlotsPerGroup + 1 both throw. As this is a
    // coroutine, the caller meets the exception on co_await.
    if (count < 1 || count > kMaxSlotsPerGroup) {
        throw FilmServiceException::argument(u"count"_s, u"not within 1.."_s + QString::number(kMaxSlotsPerGroup),
                                             QString::number(count));
    }
    // The new count and the removal of the dropped slots share one update, so no reader sees the
    // smaller count with the old entries. The caller names the slots to delete; they are not
    // worked out from the count.
    QList<FieldUpdate> fields{{FieldPath{u"slotCounts"_s, groupKey}, qint64(count)}};
    for (const QString& slotKey : deleteSlotKeys) {
        fields.append(slotUpdate(slotKey, std::nullopt));
    }
    co_await _update(teamId, sheetId, fields);
}

QCoro::Task<void> CallSheetService::writeOverride(QString teamId, QString sheetId, QString key, QString text)
{
    // An empty text is stored as an empty override; it does not remove the key.
    QList<FieldUpdate> fields{{FieldPath{u"overrides"_s, key}, text}};
    co_await _update(teamId, sheetId, fields);
}

QCoro::Task<void> CallSheetService::writeHeader(QString teamId, QString sheetId, QString opponent, QString week)
{
    // Both fields are written each time, so a caller changing only one must pass the other's
    // present value.
    QList<FieldUpdate> fields{{FieldPath{u"opponent"_s}, opponent}, {FieldPath{u"week"_s}, week}};
    co_await _update(teamId, sheetId, fields);
}

QCoro::Task<void> CallSheetService::writeColorKey(QString teamId, QString sheetId, QList<ColorConcept> concepts)
{
    // Replaces the whole list, so concepts left out of the argument are gone from the sheet.
    QList<FieldUpdate> fields{{FieldPath{u"colorKey"_s}, colorKeyToList(concepts)}};
    co_await _update(teamId, sheetId, fields);
}

// ---- Team templates ----

QCoro::Task<QString> CallSheetService::saveTeamTemplate(QString teamId, QString name, QList<TemplateColumn> columns,
                                                       QList<ColorConcept> colorKey)
{
    const platform::DocumentReference reference = templatesRef(teamId).doc();
    const QVariantMap data = templateData(teamId, name, columns, colorKey);
    co_await fromDatabase(reference.set(data));
    const QString id = reference.id();
    co_return id;
}

FilmSubscription CallSheetService::teamTemplatesStream(QString teamId, QObject* context,
                                                       OnValue<QList<CallSheetTemplate>> onValue, OnError onError)
{
    // Templates are ordered by creation, newest first, as they carry no "updatedAt".
    const platform::Query query = templatesRef(teamId).orderBy(u"createdAt"_s, QueryDirection::Descending);
    auto logged = std::make_shared<LoggedUnreadable>();
    auto read = [logged](const QList<platform::DocumentSnapshot>& documents) -> DocumentReadResult<QList<CallSheetTemplate>> {
        // No filter is passed, so every template of the team is read, whatever mode it was made
        // for.
        return readSkippingUnreadable<CallSheetTemplate>(documents, *logged);
    };
    return film_stream::listen<QList<CallSheetTemplate>>(query, context, std::move(read), std::move(onValue),
                                                         std::move(onError));
}
