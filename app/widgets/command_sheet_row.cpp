/*
 * Draws a command row by hand on top of QAbstractButton, which supplies clicking, the pressed
 * state and keyboard use. enterEvent and leaveEvent keep m_hovered and ask for a repaint;
 * paintEvent turns that flag and the button's own state into colours.
 */
#include "command_sheet_row.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QPainter>

namespace {

constexpr int kRowHeight = 56;
constexpr int kIconSize = 24;

} // namespace

CommandSheetRow::CommandSheetRow(const QString& iconName, const QString& text, bool destructive, QWidget* parent)
    : QAbstractButton(parent), m_iconName(iconName), m_destructive(destructive)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
}

QSize CommandSheetRow::sizeHint() const
{
    // Adds up the horizontal gaps that paintEvent uses: 24 + 24 + 32 + 24 = 104 plus the text, so
    // a text 100 wide asks for 204.
    return QSize(fontMetrics().horizontalAdvance(text()) + 24 + kIconSize + 32 + 24, kRowHeight);
}

void CommandSheetRow::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& colors = theme.colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || m_hovered || hasFocus()) {
        QColor wash = colors.onSurface;
        wash.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.fillRect(rect(), wash);
    }
    // Disabled is tested first, so the text of a disabled destructive command is not in the error
    // colour.
    const QColor ink = !isEnabled() ? colors.onSurface.darker(160) : (m_destructive ? colors.error : colors.onSurface);
    const QRectF icon(24, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    if (!m_iconName.isEmpty()) {
        MaterialIcons::paint(&painter, icon, m_iconName, m_destructive ? colors.error : colors.onSurfaceVariant);
    }
    painter.setPen(ink);
    painter.setFont(theme.text.bodyLarge);
    // The text starts at 24 + 24 + 32 = 80 and stops 24 before the right edge: a row 300 wide
    // leaves it 196, and longer text is elided.
    const QRect textRect(int(icon.right()) + 32, 0, width() - int(icon.right()) - 32 - 24, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void CommandSheetRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CommandSheetRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
