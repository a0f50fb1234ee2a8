#pragma once

#include <app/controllers/marked_plays_model.h>

#include <optional>

// The plays of the wide designer's sidebar list, in order, and which of them is open. Rows change
// one by one as the library changes (KeyedListModel); opening another play reports the
// CurrentRole of the two rows concerned only.
class DesignerPlayListModel : public MarkedPlaysModel {
public:
    enum Role {
        IdRole = MarkedPlaysModel::IdRole,
        CurrentRole = MarkedPlaysModel::MarkedRole,
    };

    explicit DesignerPlayListModel(QObject* parent = nullptr);

    const std::optional<QString>& currentId() const { return m_currentId; }
    void setCurrentId(const std::optional<QString>& playId);

private:
    std::optional<QString> m_currentId;
};
