#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/play.h>

#include <optional>

// The cards of a formations or defenses tab: the tab's items in stored order, each with whether it
// is the mode's default formation. Rows change one by one as the library changes
// (KeyedListModel); a change of the default reports DefaultRole of the two rows it concerns only.
class PlaybookTabItemsModel : public KeyedListModel<Play> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DefaultRole,
    };

    explicit PlaybookTabItemsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isDefault(int row) const;
    void setDefaultId(const std::optional<QString>& id);

private:
    std::optional<QString> m_default;
};
