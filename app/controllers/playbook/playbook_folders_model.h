#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/play_group.h>

#include <QSet>
#include <QStringList>

#include <optional>

// The folders of a playbook screen's sidebar, in the coach's saved order
// (FolderOrderService::applyOrder), each with its play count, whether it is the folder shown and
// whether it is checked in edit mode. A change of the shown or checked folders reports those rows'
// roles only.
class PlaybookFoldersModel : public KeyedListModel<PlayGroup> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CountRole,
        ShownRole,
        CheckedRole,
    };

    explicit PlaybookFoldersModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isShown(int row) const;
    bool isChecked(int row) const;
    void setShownId(const std::optional<QString>& id);
    void setCheckedIds(const QStringList& ids);

private:
    std::optional<QString> m_shown;
    QSet<QString> m_checked;
};
