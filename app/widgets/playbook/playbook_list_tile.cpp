/*
 * Paints one sidebar-style row by hand. The setters only store a value and schedule a repaint; the
 * subtitle and the row height also feed sizeHint(), so their setters tell the layout to ask for it
 * again. paintEvent() works from the stored values, back to front: highlight, hover and press
 * layer, icon, texts, focus ring. The title itself is kept as the button's own text.
 */
#include "playbook_list_tile.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTileIconSize = 22;
constexpr int kTilePaddingX = 16;
constexpr int kTileGap = 14;

} // namespace

PlaybookListTile::PlaybookListTile(const QString& iconName, const QString& title, QWidget* parent)
    : KitButton(parent), m_iconName(iconName)
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlaybookListTile::setIconName(const QString& name)
{
    m_iconName = name;
    update();
}

void PlaybookListTile::setSubtitle(const QString& subtitle)
{
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    updateGeometry();
    update();
}

void PlaybookListTile::setTrailingText(const QString& trailing)
{
    m_trailing = trailing;
    update();
}

void PlaybookListTile::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void PlaybookListTile::setAccentColors(const QColor& icon, const QColor& title)
{
    m_iconColor = icon;
    m_titleColor = title;
    update();
}

void PlaybookListTile::setRowHeight(int height)
{
    m_rowHeight = height;
    updateGeometry();
}

// The vertical policy is Fixed, so a layout uses this height as it is, while 200 is only a
// preferred width. A row height of zero or less falls back to 48, or 60 with a subtitle.
QSize PlaybookListTile::sizeHint() const
{
    if (m_rowHeight > 0) {
        return {200, m_rowHeight};
    }
    return {200, m_subtitle.isEmpty() ? 48 : 60};
}

void PlaybookListTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const QRectF row = QRectF(rect()).adjusted(4, 1, -4, -1);
    if (m_highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.primaryContainer);
        painter.drawRoundedRect(row, 8, 8);
    }
    // Laid over the highlight but under the icon and texts, which therefore keep their full
    // colour.
    const double layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), false);
    if (layer > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::withOpacity(c.onSurface, layer));
        painter.drawRoundedRect(row, 8, 8);
    }
    const QColor foreground = m_highlighted ? c.onPrimaryContainer : c.onSurface;
    const QColor iconColor = m_iconColor.isValid() ? m_iconColor : (m_highlighted ? c.primary : c.onSurfaceVariant);
    const double iconTop = (height() - kTileIconSize) / 2.0;
    if (!m_iconName.isEmpty()) {
        MaterialIcons::paint(&painter, QRectF(kTilePaddingX, iconTop, kTileIconSize, kTileIconSize), m_iconName, iconColor);
    }
    const QFont trailingFont = theme.text.labelMedium;
    // The extra 8 is the gap to the title: the trailing text is aligned right in this width, so
    // the spare pixels fall on its left.
    const int trailingWidth = m_trailing.isEmpty() ? 0 : QFontMetrics(trailingFont).horizontalAdvance(m_trailing) + 8;
    const int textLeft = m_iconName.isEmpty() ? kTilePaddingX : kTilePaddingX + kTileIconSize + kTileGap;
    // For a 200 wide tile with an icon and a 28 wide trailing part, the text starts at 52 and gets
    // 200 - 52 - 16 - 28 = 104. A very narrow tile gives 0, not a negative width.
    const int textWidth = std::max(0, width() - textLeft - kTilePaddingX - trailingWidth);
    QFont titleFont = theme.text.bodyLarge;
    if (m_highlighted) {
        // Set before the metrics below are taken, because a heavier title is wider and must be
        // elided by its own width.
        titleFont.setWeight(QFont::DemiBold);
    }
    const QFont subtitleFont = theme.text.bodySmall;
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = m_subtitle.isEmpty() ? 0 : QFontMetrics(subtitleFont).height();
    // Title and subtitle are centred as one block: with a height of 60 and lines of 20 and 16, the
    // title starts at 12 and the subtitle at 32.
    int y = (height() - titleHeight - subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(m_titleColor.isValid() ? m_titleColor : foreground);
    painter.drawText(QRect(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, textWidth));
    if (!m_subtitle.isEmpty()) {
        y += titleHeight;
        painter.setFont(subtitleFont);
        painter.setPen(c.onSurfaceVariant);
        painter.drawText(QRect(textLeft, y, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, textWidth));
    }
    if (!m_trailing.isEmpty()) {
        painter.setFont(trailingFont);
        painter.setPen(c.onSurfaceVariant);
        painter.drawText(QRect(width() - kTilePaddingX - trailingWidth, 0, trailingWidth, height()),
                         Qt::AlignRight | Qt::AlignVCenter, m_trailing);
    }
    kit_paint::paintFocusRing(painter, this, row, 8);
}
