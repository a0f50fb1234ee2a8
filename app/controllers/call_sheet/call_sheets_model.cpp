/*
 * Serves each sheet card's id, title and subtitle to the view, computing the texts from the sheet
 * on request.
 */
#include "call_sheets_model.h"

#include <app/models/call_sheet/call_sheet_edits.h>

namespace {

// Compares just the values data() serves, so sheets that differ only elsewhere count as the same
// card. A role added to data() needs its value compared here too.
bool sameSheetCard(const CallSheet& a, const CallSheet& b)
{
    return a.id == b.id && a.title() == b.title() && call_sheet_edits::cardSubtitle(a) == call_sheet_edits::cardSubtitle(b);
}

} // namespace

CallSheetsModel::CallSheetsModel(QObject* parent)
    : KeyedListModel<CallSheet>([](const CallSheet& sheet) { return sheet.id; }, sameSheetCard, parent)
{
}

QVariant CallSheetsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const CallSheet& sheet = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return sheet.title();
    case IdRole:
        return sheet.id;
    case SubtitleRole:
        return call_sheet_edits::cardSubtitle(sheet);
    default:
        return {};
    }
}

QHash<int, QByteArray> CallSheetsModel::roleNames() const
{
    return {{Qt::DisplayRole, "title"}, {IdRole, "sheetId"}, {SubtitleRole, "subtitle"}};
}
