#include "designer_play_list_model.h"

namespace {

QSet<QString> designerListCurrentSet(const std::optional<QString>& playId)
{
    return playId ? QSet<QString>{*playId} : QSet<QString>();
}

} // namespace

DesignerPlayListModel::DesignerPlayListModel(QObject* parent)
    : KeyedListModel<Play>([](const Play& play) { return play.id; }, std::equal_to<Play>(), parent)
{
}

QVariant DesignerPlayListModel::data(const QModelIndex& index, int role) const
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
    case CurrentRole:
        return m_currentId == play.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> DesignerPlayListModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {IdRole, "id"}, {CurrentRole, "current"}};
}

void DesignerPlayListModel::setCurrentId(const std::optional<QString>& playId)
{
    if (playId == m_currentId) {
        return;
    }
    const QSet<QString> before = designerListCurrentSet(m_currentId);
    m_currentId = playId;
    reportMembershipChanges(before, designerListCurrentSet(m_currentId), CurrentRole);
}
