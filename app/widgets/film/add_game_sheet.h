#pragma once

#include <QWidget>

class AddGameFormController;
class AppButton;
class AppTextField;

// The new-game form in a bottom sheet: "New game", the fields "Opponent" (focused at once,
// words capitalised), "Week" and "Season", and "Create game", which shows a progress indicator
// while the game is made. Success closes the sheet with the new game's id; a failure keeps it
// open with the typed texts (the message is the controller's).
class AddGameSheet : public QWidget {
    Q_OBJECT
public:
    // Takes the controller over.
    explicit AddGameSheet(AddGameFormController* controller, QWidget* parent = nullptr);

    AddGameFormController* controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    AddGameFormController* m_controller = nullptr;
    AppTextField* m_opponent = nullptr;
    AppTextField* m_week = nullptr;
    AppTextField* m_season = nullptr;
    AppButton* m_create = nullptr;
};
