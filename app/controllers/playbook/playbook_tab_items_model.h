#pragma once

#include <app/controllers/playbook/playbook_plays_model.h>

#include <optional>

// The cards of a formations or defenses tab: the tab's items in stored order (the playbook's plays
// model, whose SelectedRole no tab uses), each with whether it is the mode's default formation.
// Rows change one by one as the library changes; a change of the default reports DefaultRole of
// the two rows it concerns only.
class PlaybookTabItemsModel : public PlaybookPlaysModel {
public:
    enum TabRole {
        DefaultRole = SelectedRole + 1,
    };

    explicit PlaybookTabItemsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isDefault(int row) const;
    void setDefaultId(const std::optional<QString>& id);

private:
    std::optional<QString> m_default;
};
