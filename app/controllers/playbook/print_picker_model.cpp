/*
 * Shows each play's place in the print selection without storing anything in the rows: numbers and
 * locks are looked up by play id when they are read. setSelection compares the old numbers with
 * the new ones to find the rows to report, so the model can take new items and a new selection
 * independently.
 */
#include "print_picker_model.h"

#include <app/models/wristband_picker.h>

using namespace Qt::StringLiterals;

namespace {

const QString& playIdOf(const Play& play)
{
    return play.id;
}

} // namespace

PrintPickerModel::PrintPickerModel(QObject* parent) : KeyedListModel<Play>(&playIdOf, std::equal_to<Play>(), parent) {}

void PrintPickerModel::setSelection(const QList<Play>& selection, bool full)
{
    QHash<QString, int> numbers;
    numbers.reserve(selection.size());
    for (qsizetype i = 0; i < selection.size(); ++i) {
        // Numbers start at 1, which leaves 0, the hash's default value, to mean not selected.
        numbers.insert(selection.at(i).id, static_cast<int>(i) + 1);
    }
    const bool fullChanged = full != m_full;
    const QHash<QString, int> before = std::exchange(m_numbers, std::move(numbers));
    m_full = full;
    // Without rows there is no valid index to report; the numbers are kept and apply to rows added
    // later.
    if (rowCount() == 0) {
        return;
    }
    if (fullChanged) {
        // Every unselected card locks or unlocks.
        emit dataChanged(index(0), index(rowCount() - 1), {PrintNumberRole, LockedRole, Qt::ToolTipRole});
        return;
    }
    // Only the plays that were or are selected can change: at most twice the selection's size.
    QSet<QString> touched;
    // A missing id reads as 0, so this pass finds plays removed or renumbered and the next one
    // adds the newly selected. Taking A out of A, B, C turns 1, 2, 3 into 0, 1, 2, and all three
    // are touched.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (m_numbers.value(it.key()) != it.value()) {
            touched.insert(it.key());
        }
    }
    for (auto it = m_numbers.cbegin(); it != m_numbers.cend(); ++it) {
        if (before.value(it.key()) != it.value()) {
            touched.insert(it.key());
        }
    }
    if (touched.isEmpty()) {
        return;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (touched.contains(at(row).id)) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {PrintNumberRole, LockedRole, Qt::ToolTipRole});
        }
    }
}

int PrintPickerModel::printNumberAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_numbers.value(at(row).id) : 0;
}

bool PrintPickerModel::isLockedAt(int row) const
{
    // A selected play is not locked even when the selection is full, so it can still be taken out.
    return m_full && row >= 0 && row < rowCount() && !m_numbers.contains(at(row).id);
}

QVariant PrintPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return at(row).name;
    case IdRole:
        return at(row).id;
    case PrintNumberRole:
        return printNumberAt(row);
    case LockedRole:
        return isLockedAt(row);
    case Qt::ToolTipRole:
        return isLockedAt(row) ? u"%1 play max"_s.arg(wristband_picker::kMaxPlays) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> PrintPickerModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {IdRole, "playId"}, {PrintNumberRole, "printNumber"}, {LockedRole, "locked"}};
}
