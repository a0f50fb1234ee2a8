/*
 * Sizes and paints a toolbar button made of an icon above a caption. The role, tint, enabled state
 * and highlight together pick the fill, border and content colours; the painting then goes from
 * the tile through the hover and press layer to the icon, caption and focus ring. sizeHint() and
 * paintEvent() share captionFont() and the same gap, so a change to one must be matched in the
 * other.
 */
#include "toolbar_tile.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTilePaddingX = 8;
constexpr int kTileGap = 2;
constexpr double kTileRadius = 8.0;

} // namespace

ToolbarTile::ToolbarTile(const QString& iconName, const QString& caption, Role role, Tint tint, Metrics metrics, QWidget* parent)
    : KitButton(parent), m_iconName(iconName), m_role(role), m_tint(tint), m_metrics(metrics)
{
    setText(caption);
    setAccessibleName(caption);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarTile::setHighlighted(bool highlighted)
{
    if (highlighted != m_highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

// The weight depends on the enabled state for a history tile, so the font must be asked for again
// at each use.
QFont ToolbarTile::captionFont() const
{
    QFont font = AppTheme::of(this).text.labelSmall;
    font.setPixelSize(m_metrics.captionPx);
    const bool bold = m_role == Role::history && isEnabled();
    font.setWeight(bold ? QFont::Bold : QFont::Medium);
    return font;
}

QSize ToolbarTile::sizeHint() const
{
    // Measured in bold whatever the state, so a history tile keeps its size when it is enabled or
    // disabled. With the default metrics, a caption 30 wide and 12 high gives 30 + 2 * 8 = 46 by 6
    // + 24 + 2 + 12 + 6 = 50.
    QFont bold = captionFont();
    bold.setWeight(QFont::Bold);
    const QFontMetricsF metrics(bold);
    const int textWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(text())));
    const int width = m_metrics.width > 0 ? m_metrics.width : std::max(textWidth, m_metrics.iconPx) + 2 * kTilePaddingX;
    const int height = m_metrics.paddingY + m_metrics.iconPx + kTileGap + static_cast<int>(std::ceil(metrics.height())) + m_metrics.paddingY;
    return {width, height};
}

void ToolbarTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const bool translucent = m_tint == Tint::translucent;

    QColor fill(Qt::transparent);
    QColor content = c.onSurfaceVariant;
    QColor border(Qt::transparent);
    double borderWidth = 0.0;
    // A history tile is coloured by its enabled state alone; setHighlighted() does not change its
    // look.
    if (m_role == Role::history) {
        if (isEnabled()) {
            fill = translucent ? AppTheme::withOpacity(c.primary, 0.10) : c.primaryContainer;
            content = kit_paint::highlightContent(theme);
            border = c.primary;
            borderWidth = translucent ? 1.5 : 2.0;
        } else {
            content = AppTheme::withOpacity(c.onSurface, theme.state.disabledContent);
            border = c.outlineVariant;
            borderWidth = translucent ? 1.5 : 1.0;
        }
    } else if (m_highlighted) {
        fill = translucent ? AppTheme::withOpacity(c.primary, 0.20) : c.primaryContainer;
        content = kit_paint::highlightContent(theme);
        border = c.primary;
        borderWidth = 1.5;
    }

    // The pen is centred on the outline, so the inset of 0.75 keeps a 1.5-wide border within the
    // widget.
    const QRectF tile = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(borderWidth > 0.0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
    // Drawn over the fill but under the icon and caption, which keep their full colour. A disabled
    // tile gets no layer.
    const double layer = isEnabled() ? kit_paint::stateLayerOpacity(underMouse(), isDown(), false) : 0.0;
    if (layer > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::withOpacity(c.onSurface, layer));
        painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
    }

    const QFont font = captionFont();
    const double textHeight = QFontMetricsF(font).height();
    const double contentHeight = m_metrics.iconPx + kTileGap + textHeight;
    // Centres icon, gap and caption as one block: in a tile 50 high with a caption of 12, (50 -
    // 38) / 2 puts the icon at 6.
    const double top = (height() - contentHeight) / 2.0;
    const QRectF icon((width() - m_metrics.iconPx) / 2.0, top, m_metrics.iconPx, m_metrics.iconPx);
    MaterialIcons::paint(&painter, icon, m_iconName, content);
    painter.setFont(font);
    painter.setPen(content);
    // Leaves 2 pixels free on either side; a caption too long for a fixed-width tile ends in an
    // ellipsis.
    const QRectF caption(2.0, icon.bottom() + kTileGap, width() - 4.0, textHeight);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, QFontMetricsF(font).elidedText(text(), Qt::ElideRight, caption.width()));

    kit_paint::paintFocusRing(painter, this, tile, kTileRadius);
}
