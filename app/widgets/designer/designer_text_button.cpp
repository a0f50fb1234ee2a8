/*
 * Sizes and paints a flat one-line button whose box, text and trailing icon are drawn by hand.
 * sizeHint() and paintEvent() reserve the same space for the text, the icon with a 2-pixel gap and
 * the side padding; if they disagreed, text could be cut even at the preferred width. Setters that
 * affect the size call updateGeometry(), those that change just the look call update().
 */
#include "designer_text_button.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QFocusEvent>
#include <QPainter>

namespace {

constexpr int kTextButtonPadding = 6;

} // namespace

DesignerTextButton::DesignerTextButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
}

void DesignerTextButton::setTextFont(const QFont& font)
{
    setFont(font);
    updateGeometry();
}

void DesignerTextButton::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void DesignerTextButton::setTrailingIcon(const QString& iconName, int size)
{
    m_iconName = iconName;
    m_iconSize = size;
    updateGeometry();
}

void DesignerTextButton::setBoxColor(const QColor& color)
{
    m_boxColor = color;
    update();
}

void DesignerTextButton::setTextAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize DesignerTextButton::sizeHint() const
{
    // A text 60 wide and 14 high with a 16-pixel icon asks for 60 + 18 + 12 = 90 by 16 + 12 = 28.
    const QFontMetrics metrics(font());
    const int icon = m_iconName.isEmpty() ? 0 : m_iconSize + 2;
    return {metrics.horizontalAdvance(text()) + icon + 2 * kTextButtonPadding,
            std::max(metrics.height(), m_iconSize) + 2 * kTextButtonPadding};
}

QSize DesignerTextButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Layouts may squeeze the button to 48 wide, or less if its hint is smaller; paintEvent() then
    // elides the text.
    return {std::min(hint.width(), 48), hint.height()};
}

void DesignerTextButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const AppTheme& theme = AppTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_textColor.isValid() ? m_textColor : theme.colors.onSurface;
    if (m_boxColor.isValid()) {
        painter.setPen(QPen(m_boxColor, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    if (hasFocus() || underMouse()) {
        painter.setPen(Qt::NoPen);
        // Focus wins over hover when both hold.
        painter.setBrush(AppTheme::withOpacity(color, hasFocus() ? theme.state.focus : theme.state.hover));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    kit_paint::paintFocusRing(painter, this, QRectF(rect()), 4);
    const QRect inner = rect().adjusted(kTextButtonPadding, 0, -kTextButtonPadding, 0);
    const int icon = m_iconName.isEmpty() ? 0 : m_iconSize + 2;
    const QFontMetrics metrics(font());
    // The icon's share is taken off first, so a long text is cut and the icon keeps its place.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, inner.width() - icon));
    const int textWidth = metrics.horizontalAdvance(shown);
    int left = inner.left();
    if (m_alignment & Qt::AlignHCenter) {
        // Text and icon are centred as one group: with 100 inside, a text of 40 and an icon share
        // of 18 start 21 from the left.
        left = inner.left() + (inner.width() - textWidth - icon) / 2;
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(QRect(left, inner.top(), textWidth + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (icon > 0) {
        const QRectF iconBox(left + textWidth + 2, inner.center().y() - m_iconSize / 2.0 + 0.5, m_iconSize, m_iconSize);
        MaterialIcons::paint(&painter, iconBox, m_iconName, color);
    }
}

void DesignerTextButton::focusInEvent(QFocusEvent* event)
{
    // kit_paint gets the focus reason before the base class handles the event; it also draws the
    // ring in paintEvent().
    kit_paint::noteFocusIn(this, event->reason());
    QAbstractButton::focusInEvent(event);
}
