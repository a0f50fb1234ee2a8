#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/play_tag.h>

#include <QSet>
#include <QStringList>

// The tag order as a playbook screen's tag row shows it, each tag with whether it is in the filter
// (applied) and whether it is checked for deletion in edit mode. A change of either set reports
// those rows' roles only.
class PlaybookTagsModel : public KeyedListModel<PlayTag> {
public:
    enum Role {
        ColorRole = Qt::UserRole + 1,
        AppliedRole,
        CheckedRole,
    };

    explicit PlaybookTagsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isApplied(int row) const;
    bool isChecked(int row) const;
    void setAppliedNames(const QStringList& names);
    void setCheckedNames(const QStringList& names);

private:
    QSet<QString> m_applied;
    QSet<QString> m_checked;
};
