#include "game_cuts_model.h"

#include <algorithm>

namespace {

const QString& cutIdOf(const GameCutRow& row)
{
    return row.cut.id;
}

bool sameRow(const GameCutRow& a, const GameCutRow& b)
{
    return a.number == b.number && a.cut.name == b.cut.name && a.subtitle == b.subtitle && a.chips == b.chips
        && a.viewerCount == b.viewerCount && a.selected == b.selected && a.editor == b.editor;
}

} // namespace

GameCutsModel::GameCutsModel(QObject* parent)
    : KeyedListModel<GameCutRow>(&cutIdOf, sameRow, parent)
{
}

void GameCutsModel::updateCuts(const QList<FilmCut>& visible, const RowBuilder& build, int selected)
{
    updateCuts(ListUpdate<FilmCut>{visible, 0, 0}, build, selected);
}

void GameCutsModel::updateCuts(const ListUpdate<FilmCut>& update, const RowBuilder& build, int selected)
{
    const QList<FilmCut>& visible = update.items;
    const QList<GameCutRow>& rows = items();
    const qsizetype before = rows.size();
    const qsizetype after = visible.size();
    const qsizetype common = std::min(before, after);
    // The rows known to be unchanged are taken as they are; past them the cuts are compared.
    qsizetype head = std::clamp<qsizetype>(update.head, 0, common);
    while (head < common && rows.at(head).cut == visible.at(head)) {
        ++head;
    }
    qsizetype tail = std::clamp<qsizetype>(update.tail, 0, common - head);
    while (tail < common - head && rows.at(before - 1 - tail).cut == visible.at(after - 1 - tail)) {
        ++tail;
    }
    // The changed run: each of its cuts that showed before is found a few rows on from the last
    // one found (a split or a delete shifts the rest by a row or two).
    constexpr qsizetype kLookAhead = 4;
    const qsizetype shownEnd = before - tail;
    qsizetype next = head;
    QList<GameCutRow> changed;
    changed.reserve(after - tail - head);
    for (qsizetype i = head; i < after - tail; ++i) {
        const GameCutRow* shown = nullptr;
        for (qsizetype at = next; at < std::min(shownEnd, next + kLookAhead); ++at) {
            if (rows.at(at).cut.id == visible.at(i).id) {
                shown = &rows.at(at);
                next = at + 1;
                break;
            }
        }
        changed.append(build(i, shown));
    }
    replaceRows(head, shownEnd - head, std::move(changed));
    // The kept rows after the run take their new numbers.
    qsizetype firstRenumbered = -1;
    for (qsizetype row = after - tail; row <= after; ++row) {
        const bool renumber = row < after && at(static_cast<int>(row)).number != row + 1;
        if (renumber) {
            itemAt(static_cast<int>(row)).number = static_cast<int>(row + 1);
            if (firstRenumbered < 0) {
                firstRenumbered = row;
            }
        } else if (firstRenumbered >= 0) {
            reportChanged(static_cast<int>(firstRenumbered), static_cast<int>(row - 1), {Qt::DisplayRole});
            firstRenumbered = -1;
        }
    }
    selectRow(selected);
}

void GameCutsModel::selectRow(int row)
{
    // Walks the rows as they lie (every row is looked at on each change of the cuts); a row whose
    // mark changes is changed in place.
    const QList<GameCutRow>& rows = items();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool selected = i == row;
        if (rows.at(i).selected != selected) {
            itemAt(static_cast<int>(i)).selected = selected;
            reportChanged(static_cast<int>(i), static_cast<int>(i), {SelectedRole});
        }
    }
}

QVariant GameCutsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const GameCutRow& row = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title();
    case IdRole:
        return row.cut.id;
    case SubtitleRole:
        return row.subtitle;
    case SelectedRole:
        return row.selected;
    case ViewerCountRole:
        return QVariant::fromValue(row.viewerCount);
    case ChipsRole:
        return QVariant::fromValue(row.chips);
    case EditorRole:
        return row.editor;
    default:
        return {};
    }
}

QHash<int, QByteArray> GameCutsModel::roleNames() const
{
    return {{Qt::DisplayRole, "title"}, {IdRole, "cutId"}, {SubtitleRole, "subtitle"}, {SelectedRole, "selected"},
            {ViewerCountRole, "viewerCount"}, {ChipsRole, "chips"}, {EditorRole, "editor"}};
}
