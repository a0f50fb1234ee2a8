#pragma once

#include <app/widgets/kit_button.h>

#include <QRgb>
#include <QString>

class QHBoxLayout;

// One row of the account page's actions and danger cards: a 24-pixel leading icon, a title (16)
// and an optional subtitle (13), and trailing elements (a chevron, a spinner). It presses like a
// button (click, Enter, Space) and is tinted, corners of radius 8, while hovered or focused.
class AccountActionRow : public KitButton {
public:
    struct Look {
        QColor icon;
        QColor title;
        QColor subtitle;
        QColor hover;
    };

    AccountActionRow(const QString& iconName, const QString& title, const QString& subtitle, Look look,
                     QWidget* parent);

    void addTrailing(QWidget* widget);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_hover;
    QHBoxLayout* m_trailing = nullptr;
};
