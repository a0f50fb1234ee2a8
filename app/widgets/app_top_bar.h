#pragma once

#include <QColor>
#include <QWidget>

class AppIconButton;
class QHBoxLayout;
class QLabel;

// The bar across the top of a screen: an optional back arrow that leaves the screen (through the
// navigator, so a will-pop guard is asked), a title, and trailing actions. It takes the theme's
// app-bar colours without elevation, or is transparent over the screen's own background.
class AppTopBar : public QWidget {
    Q_OBJECT
public:
    explicit AppTopBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Shows the back arrow; pressing it emits backPressed and asks the navigator to pop the
    // screen (after its will-pop guard).
    void setBackVisible(bool visible);
    AppIconButton* backButton() const { return m_back; }
    // Appends an action at the trailing edge; the bar takes ownership.
    void addAction(QWidget* action);

    void setTransparent(bool transparent);
    // A fixed content colour (arrow, title, actions' icons); invalid to follow the theme.
    void setForegroundColor(const QColor& color);

    QSize sizeHint() const override;

signals:
    void backPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyThemeColors();

    AppIconButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_actions = nullptr;
    bool m_transparent = false;
    QColor m_foreground;
};
