#pragma once

#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/call_sheet_template.h>
#include <app/services/film_stream.h>
#include <app/services/film_subscription.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_store.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class CloudApp;
}

// The only way to call sheets and team templates in the document database: the documents
// teams/{teamId}/callSheets/{sheetId} and teams/{teamId}/callSheetTemplates/{templateId}, shared by
// every coach of the team. A plain object holding the document store of one cloud app and nothing
// else (no cache, no state); each screen makes its own.
//
// Rules every operation keeps:
// - Sheets and templates are written whole only when created or duplicated; every other write is
//   one update of the named field paths plus "updatedAt". An entry of "slots", "slotCounts" or
//   "overrides" is addressed by a path of two segments, the map's name and the whole key
//   ("slots", "1/4/0"), so the "/" inside a key never splits it.
// - Every time written is the database's server time, never the local clock.
// - Everything is read and written as the signed-in user, and the access rules decide: owners
//   and coaches of the team read and write, anyone else is refused ("permission-denied").
// - Failures reach the caller as FilmServiceException, unchanged from the database (a stream:
//   its error handler); the service neither retries nor logs them, with one exception: the two
//   list streams leave out a document that does not read, list the rest and log
//   "[CallSheetService] Skipped unreadable document <path>: <error>" once until that document
//   changes.
class CallSheetService {
public:
    template <typename T>
    using OnValue = film_stream::OnValue<T>;
    using OnError = film_stream::OnError;

    explicit CallSheetService(platform::CloudApp& app);
    explicit CallSheetService(platform::DocumentStore store);

    // ---- Addresses ----

    platform::CollectionReference callSheetsRef(const QString& teamId) const;
    platform::DocumentReference callSheetDoc(const QString& teamId, const QString& sheetId) const;
    platform::CollectionReference templatesRef(const QString& teamId) const;

    // ---- Sheets ----

    // The team's sheets of `mode`, most recently changed first (a sheet stored without a mode
    // counts as "flag"); the mode is filtered here, on every snapshot, not in the query.
    FilmSubscription callSheetsStream(QString teamId, QString mode, QObject* context, OnValue<QList<CallSheet>> onValue,
                                      OnError onError = {});
    // None when the document does not exist; a document that does not read fails (kind Document).
    QCoro::Task<std::optional<CallSheet>> getCallSheet(QString teamId, QString sheetId);
    // One set of the whole new document: opponent and week trimmed, an empty name, no slots,
    // counts or overrides, and equal server times "createdAt" and "updatedAt". Answers its id.
    QCoro::Task<QString> createCallSheet(QString teamId, QString templateId, QString mode, QString opponent, QString week,
                                         QList<ColorConcept> colorKey);
    // A copy named after the sheet's title followed by " (copy)", with new server times. A sheet
    // that does not exist fails with the state error "Call sheet <sheetId> not found" before
    // anything is written.
    QCoro::Task<QString> duplicateCallSheet(QString teamId, QString sheetId);
    QCoro::Task<void> deleteCallSheet(QString teamId, QString sheetId);

    // ---- Partial updates (each one update, all of it or nothing) ----

    // The entry under the slot key; none deletes it.
    QCoro::Task<void> writeSlot(QString teamId, QString sheetId, QString slotKey, std::optional<SlotEntry> entry);
    // Every change in the same update (a move within a group).
    QCoro::Task<void> writeGroupSlots(QString teamId, QString sheetId, QMap<QString, std::optional<SlotEntry>> changes);
    // The group's slot count (1..kMaxSlotsPerGroup; another count fails with an argument error
    // and writes nothing), and in the same update the deletion of `deleteSlotKeys`, so that
    // removing a group's last slot is one write.
    QCoro::Task<void> writeSlotCount(QString teamId, QString sheetId, QString groupKey, int count,
                                     QStringList deleteSlotKeys = {});
    QCoro::Task<void> writeOverride(QString teamId, QString sheetId, QString key, QString text);
    // Opponent and week as given, blanks included.
    QCoro::Task<void> writeHeader(QString teamId, QString sheetId, QString opponent, QString week);
    QCoro::Task<void> writeColorKey(QString teamId, QString sheetId, QList<ColorConcept> concepts);

    // ---- Team templates ----

    // One set of "name" (trimmed, "My template" when blank), "ownerTeamId", "columns", "colorKey"
    // and "createdAt". Answers its id.
    QCoro::Task<QString> saveTeamTemplate(QString teamId, QString name, QList<TemplateColumn> columns,
                                          QList<ColorConcept> colorKey);
    // The team's templates, newest first.
    FilmSubscription teamTemplatesStream(QString teamId, QObject* context, OnValue<QList<CallSheetTemplate>> onValue,
                                         OnError onError = {});

private:
    QCoro::Task<void> _update(QString teamId, QString sheetId, QList<platform::FieldUpdate> fields);

    platform::DocumentStore m_firestore;
};
