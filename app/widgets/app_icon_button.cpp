/*
 * Paints a round button with a single icon. The setters only store values and ask for a repaint,
 * or for a new layout when the button size changes; paintEvent() then works out the colours from
 * the current theme, the variant and the button's state. It paints from back to front: disc,
 * outline, state layer, focus ring, icon.
 */
#include "app_icon_button.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>

AppIconButton::AppIconButton(const QString& iconName, const QString& tooltip, QWidget* parent)
    : KitButton(parent), m_iconName(iconName)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!tooltip.isEmpty()) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
}

void AppIconButton::setIconName(const QString& name)
{
    m_iconName = name;
    update();
}

void AppIconButton::setCheckedIconName(const QString& name)
{
    m_checkedIconName = name;
    update();
}

QString AppIconButton::currentIconName() const
{
    // The checked icon counts only when one is set; otherwise both states show the same icon.
    return isChecked() && !m_checkedIconName.isEmpty() ? m_checkedIconName : m_iconName;
}

void AppIconButton::setVariant(Variant variant)
{
    m_variant = variant;
    update();
}

void AppIconButton::setIconSize(int pixels)
{
    m_iconSize = pixels;
    update();
}

void AppIconButton::setButtonSize(int pixels)
{
    m_buttonSize = pixels;
    // sizeHint() depends on this value, so the surrounding layout must be told as well.
    updateGeometry();
    update();
}

void AppIconButton::setIconColor(const QColor& color)
{
    m_iconColor = color;
    update();
}

void AppIconButton::setIconPath(const QPainterPath& path)
{
    m_iconPath = path;
    update();
}

QSize AppIconButton::sizeHint() const
{
    return {m_buttonSize, m_buttonSize};
}

void AppIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const qreal side = qMin(width(), height());
    // The largest centred circle that fits: a widget of 60 by 40 gets a circle 40 wide, starting
    // at x = 10.
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);

    QColor background = Qt::transparent;
    QColor foreground = c.onSurfaceVariant;
    // Stays invalid for every variant but outlined, and border.isValid() below then skips the
    // outline.
    QColor border;
    switch (m_variant) {
    case Variant::standard:
        foreground = isChecked() ? c.primary : c.onSurfaceVariant;
        break;
    case Variant::filled:
        background = c.primary;
        foreground = c.onPrimary;
        break;
    case Variant::tonal:
        background = c.secondaryContainer;
        foreground = c.onSecondaryContainer;
        break;
    case Variant::outlined:
        border = c.outline;
        break;
    case Variant::overFilm:
        background = theme.roles.filmBadge;
        foreground = theme.roles.filmBadgeText;
        break;
    }
    // A fixed colour replaces the variant's own, including the primary colour of a checked
    // standard button.
    if (m_iconColor.isValid()) {
        foreground = m_iconColor;
    }
    if (!isEnabled()) {
        foreground = AppTheme::withOpacity(m_iconColor.isValid() ? m_iconColor : c.onSurface, theme.state.disabledContent);
        // Variants without a disc stay without one when disabled, and overFilm keeps its disc
        // unchanged.
        if (background.alpha() > 0 && m_variant != Variant::overFilm) {
            background = AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
        }
    }
    painter.setPen(Qt::NoPen);
    if (background.alpha() > 0) {
        painter.setBrush(background);
        painter.drawEllipse(circle);
    }
    if (border.isValid()) {
        painter.setPen(QPen(border, 1.0));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half a pixel of inset keeps the 1-pixel line inside
        // the circle.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(Qt::NoPen);
    }
    const bool keyboardFocus = kit_paint::hasVisibleFocus(this);
    if (isEnabled()) {
        const qreal layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), keyboardFocus);
        if (layer > 0) {
            // The layer is tinted with the icon's own colour, so it follows the variant and any
            // fixed colour.
            painter.setBrush(AppTheme::withOpacity(foreground, layer));
            painter.drawEllipse(circle);
        }
    }
    kit_paint::paintFocusRing(painter, this, circle, side / 2.0);
    const QRectF iconRect(circle.center().x() - m_iconSize / 2.0, circle.center().y() - m_iconSize / 2.0, m_iconSize,
                          m_iconSize);
    if (m_iconPath.isEmpty()) {
        MaterialIcons::paint(&painter, iconRect, currentIconName(), foreground);
        return;
    }
    constexpr qreal kIconGridUnits = 24.0;
    painter.translate(iconRect.topLeft());
    // Maps the 24-unit grid onto the icon's rectangle: an icon size of 18 gives a scale of 0.75.
    // The translation comes first, so the offset itself is not scaled.
    painter.scale(iconRect.width() / kIconGridUnits, iconRect.height() / kIconGridUnits);
    painter.fillPath(m_iconPath, foreground);
}
