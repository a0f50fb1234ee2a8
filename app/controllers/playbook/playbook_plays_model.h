#pragma once

#include <app/controllers/marked_plays_model.h>

#include <QStringList>

// The plays a playbook screen's grid shows, in order, each with whether it is checked in edit
// mode. Rows change one by one as the library, the folder shown, the search and the tag filter
// change (KeyedListModel); checking a play reports that row's SelectedRole only.
class PlaybookPlaysModel : public MarkedPlaysModel {
public:
    enum Role {
        IdRole = MarkedPlaysModel::IdRole,
        SelectedRole = MarkedPlaysModel::MarkedRole,
    };

    explicit PlaybookPlaysModel(QObject* parent = nullptr);

    bool isSelected(int row) const { return isMarked(row); }
    // The checked plays, in checking order; rows whose state changes report SelectedRole.
    void setSelectedIds(const QStringList& ids);
};
