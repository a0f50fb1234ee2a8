#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/film/cloud_storage_listing.h>

// The lines of the cloud storage list (cloud_storage::Entry): group headings and one row per
// film, keyed "heading:<group>" and "film:<video id>". A film renamed elsewhere reports its row
// only; films that change group move (KeyedListModel).
class CloudStorageModel : public KeyedListModel<cloud_storage::Entry> {
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        VideoIdRole,
        IsHeadingRole,
        DetailRole,
        IconNameRole,
        IconColorRole,
    };

    explicit CloudStorageModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
