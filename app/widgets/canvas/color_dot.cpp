/*
 * Paints a round colour button in layers, each over the one before: the disc, a hairline for low
 * contrast, the ring, a hover or press tint and the focus ring. The size and the tooltip are
 * settled at construction, while the theme is looked up again at each paint.
 */
#include "color_dot.h"

#include <app/render/play_render_style.h>
#include <app/theme/app_theme.h>
#include <app/utils/player_color_names.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>

#include <cmath>

namespace {

// A difference in relative luminance, which runs from 0 for black to 1 for white: on a pure white
// surface, colours above 0.8 get the hairline.
constexpr double kLowContrast = 0.2;

} // namespace

ColorDot::ColorDot(QRgb color, QWidget* parent) : ColorDot(color, Look{}, parent)
{
}

ColorDot::ColorDot(QRgb color, const Look& look, QWidget* parent) : KitButton(parent), m_color(color), m_look(look)
{
    setFixedSize(look.diameter, look.diameter);
    setToolTip(colorName(QColor::fromRgba(color)));
    setAccessibleName(toolTip());
}

void ColorDot::setCurrent(bool current)
{
    if (current != m_current) {
        m_current = current;
        update();
    }
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double diameter = m_look.diameter;
    const QRectF disc(0.0, 0.0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m_color));
    painter.drawEllipse(disc);

    const AppTheme& theme = AppTheme::of(this);
    // A colour close to the card's own (white on a light card) gets a hairline so it can be seen.
    if (std::abs(relativeLuminance(QColor::fromRgba(m_color)) - relativeLuminance(theme.colors.surface)) < kLowContrast) {
        painter.setPen(QPen(theme.colors.outline, 1.0));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its path, so half its width of inset keeps the line inside the widget,
        // which is no larger than the disc.
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    const double ringWidth = m_current ? m_look.currentRingWidth : m_look.ringWidth;
    if (ringWidth > 0.0) {
        painter.setPen(QPen(theme.roles.*(m_current ? m_look.currentRing : m_look.ring), ringWidth));
        painter.setBrush(Qt::NoBrush);
        // Inset likewise: a 2.5-pixel ring on an 18-pixel dot follows an ellipse 15.5 wide and
        // covers the band between diameters 13 and 18.
        painter.drawEllipse(disc.adjusted(ringWidth / 2.0, ringWidth / 2.0, -ringWidth / 2.0, -ringWidth / 2.0));
    }

    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::withOpacity(theme.colors.onSurface, isDown() ? theme.state.pressed : theme.state.hover));
        painter.drawEllipse(disc);
    }
    kit_paint::paintFocusRing(painter, this, disc, diameter / 2.0);
}
