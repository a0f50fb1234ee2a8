#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/recently_deleted.h>

// The cards of the trash screen: one recently_deleted::Row per trash entry, in the trash's order,
// keyed by the entry's identifier. Rows change one by one as the trash changes (KeyedListModel); a
// row whose days-left line changed reports its row only.
class RecentlyDeletedModel : public KeyedListModel<recently_deleted::Row> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,
        UrgentRole,
        IconNameRole,
        IconColorRole,
    };

    explicit RecentlyDeletedModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
