/*
 * Turns the one open play's id into the base model's marked set, which is empty while no play is
 * open.
 */
#include "designer_play_list_model.h"

DesignerPlayListModel::DesignerPlayListModel(QObject* parent) : MarkedPlaysModel("current", parent) {}

void DesignerPlayListModel::setCurrentId(const std::optional<QString>& playId)
{
    if (playId == m_currentId) {
        return;
    }
    m_currentId = playId;
    setMarkedIds(playId ? QSet<QString>{*playId} : QSet<QString>());
}
