#pragma once

#include <app/models/app_mode.h>

#include <QWidget>

class AppCard;
class QBoxLayout;
class QLabel;

// The start screen of every signed-in user: the application icon, "Choose your game" and two
// cards, flag and tackle. Choosing a card stores the mode in AppModeProvider and replaces this
// screen with that mode's playbook. The cards stand side by side (equal sizes, 16 apart) when at
// least 500 pixels are available to them, else stacked with the flag card first.
class ModePickerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 600;
    static constexpr int kSideBySideMinWidth = 500;

    explicit ModePickerScreen(QWidget* parent = nullptr);

    AppCard* card(AppMode mode) const { return mode == AppMode::flag ? m_flagCard : m_tackleCard; }
    bool cardsSideBySide() const;

    // Stores the mode and opens its playbook in place of this screen.
    void choose(AppMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateCardDirection();
    void applyThemeColors();

    AppCard* m_flagCard = nullptr;
    AppCard* m_tackleCard = nullptr;
    QWidget* m_cardArea = nullptr;
    QBoxLayout* m_cardLayout = nullptr;
    QLabel* m_note = nullptr;
    QList<QLabel*> m_secondaryTexts;
};
