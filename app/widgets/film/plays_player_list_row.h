#pragma once

#include <QWidget>

class QLabel;

// A row of the plays player's list: a play icon (filled and in the primary colour for the row
// playing), the play's name on one line, cut short with an ellipsis, and its game's title beneath.
// A click anywhere on it asks to play it.
class PlaysPlayerListRow : public QWidget {
    Q_OBJECT
public:
    explicit PlaysPlayerListRow(QWidget* parent = nullptr);

    void setContent(const QString& name, const QString& gameTitle, bool current);
    bool isCurrent() const { return m_current; }
    QString name() const { return m_fullName; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* gameLabel() const { return m_game; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void elide();

    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_game = nullptr;
    QString m_fullName;
    bool m_current = false;
    bool m_pressed = false;
};
