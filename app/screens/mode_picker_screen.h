#pragma once

#include <app/models/app_mode.h>

#include <QWidget>

class AppCard;
class ModePickerController;
class QBoxLayout;
class QLabel;

// The start screen of every signed-in user: the application icon, "Choose your game" and two
// cards, flag and tackle. A card runs its ModePickerController command, which stores the mode in
// AppModeProvider; the screen then replaces itself with that mode's playbook. The cards stand side
// by side (equal sizes, 16 apart) when at least 500 pixels are available to them, else stacked
// with the flag card first.
class ModePickerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 600;
    static constexpr int kSideBySideMinWidth = 500;

    explicit ModePickerScreen(QWidget* parent = nullptr);

    ModePickerController* controller() const { return m_controller; }
    AppCard* card(AppMode mode) const { return mode == AppMode::flag ? m_flagCard : m_tackleCard; }
    bool cardsSideBySide() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attach();
    void openPlaybook(AppMode mode);
    void updateCardDirection();
    void applyThemeColors();

    ModePickerController* m_controller = nullptr;
    AppCard* m_flagCard = nullptr;
    AppCard* m_tackleCard = nullptr;
    QWidget* m_cardArea = nullptr;
    QBoxLayout* m_cardLayout = nullptr;
    QLabel* m_note = nullptr;
    QList<QLabel*> m_secondaryTexts;
};
