#pragma once

#include <QWidget>

class AppButton;
class QLabel;

// The heading of game mode's sidebar and folder drawer: the football in the theme's primary
// colour (24 pixels), "Game Mode" in the large title font, and a destructive "Exit" text button.
class GameModeHeading : public QWidget {
    Q_OBJECT
public:
    // `exitName` is the object name of the Exit button.
    explicit GameModeHeading(const QString& exitName, QWidget* parent = nullptr);

    AppButton* exitButton() const { return m_exit; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyThemeColors();

    QLabel* m_icon = nullptr;
    AppButton* m_exit = nullptr;
};
