#include "playbook_tab_items_model.h"

#include <utility>

PlaybookTabItemsModel::PlaybookTabItemsModel(QObject* parent)
    : KeyedListModel<Play>([](const Play& play) { return play.id; }, std::equal_to<Play>(), parent)
{
}

QVariant PlaybookTabItemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Play& play = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return play.name;
    case IdRole:
        return play.id;
    case DefaultRole:
        return m_default == play.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaybookTabItemsModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {IdRole, "id"}, {DefaultRole, "isDefault"}};
}

bool PlaybookTabItemsModel::isDefault(int row) const
{
    return m_default == at(row).id;
}

void PlaybookTabItemsModel::setDefaultId(const std::optional<QString>& id)
{
    const std::optional<QString> before = std::exchange(m_default, id);
    reportMembershipChanges(before, id, DefaultRole);
}
