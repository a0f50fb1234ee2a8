#pragma once

#include <app/widgets/placeholder_page.h>

#include <QString>

#include <optional>

// Holds the place of the play designer. Its parameters are fixed for the life of the screen.
class PlayDesignerScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PlayDesignerScreen(bool startTutorial = false, bool gameMode = false,
                                std::optional<QString> groupId = std::nullopt, bool isTackle = false,
                                QWidget* parent = nullptr);

    bool startTutorial() const { return m_startTutorial; }
    bool gameMode() const { return m_gameMode; }
    const std::optional<QString>& groupId() const { return m_groupId; }
    bool isTackle() const { return m_isTackle; }

private:
    bool m_startTutorial;
    bool m_gameMode;
    std::optional<QString> m_groupId;
    bool m_isTackle;
};
