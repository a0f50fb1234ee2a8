#pragma once

#include <QString>
#include <QWidget>

class AppIconButton;
class QLabel;
class QTimer;

// One call sheet in the list, one row: a round badge with a grid icon, the title and the line of
// week and template (each one line, cut with an ellipsis), and a "more" button for the options.
// A click opens the sheet (tapped()); the more button, a long press or a right click asks for
// the options (optionsRequested()).
class SheetCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    SheetCard(QString sheetId, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    const QString& sheetId() const { return m_sheetId; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    AppIconButton* moreButton() const { return m_more; }
    QString titleText() const { return m_titleText; }
    QString subtitleText() const { return m_subtitleText; }

signals:
    void tapped();
    void optionsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();

    QString m_sheetId;
    QString m_titleText;
    QString m_subtitleText;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    AppIconButton* m_more = nullptr;
    QTimer* m_hold = nullptr;
    bool m_held = false;
};
