#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/play.h>

#include <QSet>
#include <QStringList>

// The plays a playbook screen's grid shows, in order, each with whether it is checked in edit
// mode. Rows change one by one as the library, the folder shown, the search and the tag filter
// change (KeyedListModel); checking a play reports that row's SelectedRole only.
class PlaybookPlaysModel : public KeyedListModel<Play> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SelectedRole,
    };

    explicit PlaybookPlaysModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isSelected(int row) const;
    // The checked plays, in checking order; rows whose state changes report SelectedRole.
    void setSelectedIds(const QStringList& ids);

private:
    QSet<QString> m_selected;
};
