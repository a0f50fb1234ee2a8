/*
 * Lays out an icon, one or two lines of text and a trailing slot in a row that acts as one button.
 * Child widgets show the content, while paintEvent adds only the hover tint and the focus ring
 * beneath them. The layout supplies the size hints, so the row's height follows its texts.
 */
#include "account_action_row.h"

#include <app/screens/auth/auth_look.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

AccountActionRow::AccountActionRow(const QString& iconName, const QString& title, const QString& subtitle, Look look,
                                   QWidget* parent)
    : KitButton(parent), m_hover(look.hover)
{
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 10, 4, 10);
    layout->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    icon->setPixmap(MaterialIcons::pixmap(iconName, look.icon, 24, devicePixelRatioF()));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(auth_look::makeLabel(title, look.title, 16, false, this));
    if (!subtitle.isEmpty()) {
        texts->addWidget(auth_look::makeLabel(subtitle, look.subtitle, 13, false, this));
    }
    // The texts take all spare width, which pushes the trailing slot to the right edge.
    layout->addLayout(texts, 1);
    m_trailing = new QHBoxLayout();
    m_trailing->setSpacing(0);
    layout->addLayout(m_trailing);
    // Mouse events pass through the labels to the row. This reaches only labels that exist by now:
    // a widget handed to addTrailing later has to set the attribute itself if clicks on it should
    // press the row.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void AccountActionRow::addTrailing(QWidget* widget)
{
    m_trailing->addWidget(widget, 0, Qt::AlignVCenter);
}

QSize AccountActionRow::sizeHint() const
{
    return layout()->sizeHint();
}

QSize AccountActionRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void AccountActionRow::paintEvent(QPaintEvent*)
{
    if ((underMouse() || kit_paint::hasVisibleFocus(this)) && isEnabled()) {
        // This painter ends with its block, before the focus ring opens another: a widget can have
        // only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hover);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (kit_paint::hasVisibleFocus(this)) {
        QPainter painter(this);
        kit_paint::paintFocusRing(painter, this, QRectF(rect()), 8);
    }
}
