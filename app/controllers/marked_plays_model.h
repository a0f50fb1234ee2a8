#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/play.h>

#include <QByteArray>
#include <QSet>

// Plays in order, each with whether it is marked: the plays a screen singles out (the playbook
// grid's checked plays, the designer list's open play). Rows change one by one as the list changes
// (KeyedListModel); a change of the marks reports MarkedRole of the rows whose mark changed only.
class MarkedPlaysModel : public KeyedListModel<Play> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MarkedRole,
    };

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isMarked(int row) const;

protected:
    // `markedRoleName` names MarkedRole for views ("selected", "current").
    MarkedPlaysModel(QByteArray markedRoleName, QObject* parent);

    void setMarkedIds(QSet<QString> ids);

private:
    const QByteArray m_markedRoleName;
    QSet<QString> m_marked;
};
