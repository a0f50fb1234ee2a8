#include "game_cuts_model.h"

namespace {

bool sameRow(const GameCutRow& a, const GameCutRow& b)
{
    return a.number == b.number && a.cut.name == b.cut.name && a.subtitle == b.subtitle && a.chips == b.chips
        && a.viewerCount == b.viewerCount && a.selected == b.selected && a.editor == b.editor;
}

} // namespace

GameCutsModel::GameCutsModel(QObject* parent)
    : KeyedListModel<GameCutRow>([](const GameCutRow& row) { return row.cut.id; }, sameRow, parent)
{
}

void GameCutsModel::selectRow(int row)
{
    for (int i = 0; i < rowCount(); ++i) {
        const bool selected = i == row;
        if (at(i).selected != selected) {
            GameCutRow changed = at(i);
            changed.selected = selected;
            replaceItem(i, std::move(changed), {SelectedRole});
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
