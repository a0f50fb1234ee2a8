#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/play.h>

#include <QSet>

#include <optional>

// The plays of the wide designer's sidebar list, in order, and which of them is open. Rows change
// one by one as the library changes (KeyedListModel); opening another play reports the
// CurrentRole of the two rows concerned only.
class DesignerPlayListModel : public KeyedListModel<Play> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CurrentRole,
    };

    explicit DesignerPlayListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::optional<QString>& currentId() const { return m_currentId; }
    void setCurrentId(const std::optional<QString>& playId);

private:
    std::optional<QString> m_currentId;
};
