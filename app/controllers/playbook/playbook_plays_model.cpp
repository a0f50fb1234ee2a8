#include "playbook_plays_model.h"

PlaybookPlaysModel::PlaybookPlaysModel(QObject* parent) : MarkedPlaysModel("selected", parent) {}

void PlaybookPlaysModel::setSelectedIds(const QStringList& ids)
{
    setMarkedIds(QSet<QString>(ids.cbegin(), ids.cend()));
}
