/*
 * Draws a push button whose colours come from one place: currentLook() turns the variant,
 * destructive flag, enabled and busy states and custom colours into a background, foreground and
 * border, and paintEvent() uses them for fill, outline, state layer, focus ring, icon and label,
 * in that order. Setters store a value and ask for a repaint, plus a new layout where the size
 * hint depends on it. The size hint and the painting share horizontalPadding() and the icon
 * measures, so a change in one has to be matched in the other. While busy, a child spinner stands
 * in for the content.
 */
#include "app_button.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/kit_paint.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kButtonHeight = 40;
constexpr int kSpinnerSize = 24;

} // namespace

AppButton::AppButton(const QString& text, Variant variant, QWidget* parent)
    : KitButton(parent), m_variant(variant)
{
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the weight is set, so family and size still come from the theme.
    QFont labelFont;
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
    m_spinner = new CircularProgressIndicator(kSpinnerSize, 2.0, this);
    // A child that was not hidden explicitly would appear together with the button.
    m_spinner->hide();
}

// The spinner is a child widget, so Qt deletes it along with the button.
AppButton::~AppButton() = default;

void AppButton::setVariant(Variant variant)
{
    m_variant = variant;
    update();
}

void AppButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

void AppButton::setBusy(bool busy)
{
    // Without this return, setBusy(false) on a button that is not busy would enable one its owner
    // had disabled.
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    setEnabled(!busy);
    setAccessibleDescription(busy ? tr("Busy") : QString());
    // Read after m_busy and the enabled state are set, because currentLook() depends on both.
    m_spinner->setColor(currentLook().foreground);
    m_spinner->setVisible(busy);
    update();
}

void AppButton::setIconName(const QString& name)
{
    m_iconName = name;
    // paintEvent() prefers a non-null leading icon, so it is cleared for the named one to show.
    m_leadingIcon = QIcon();
    updateGeometry();
    update();
}

void AppButton::setLeadingIcon(const QIcon& icon, int size)
{
    // The name is kept, so a null icon passed here brings the named one back.
    m_leadingIcon = icon;
    m_iconSize = size;
    updateGeometry();
    update();
}

void AppButton::setIconSpacing(int pixels)
{
    m_iconSpacing = pixels;
    updateGeometry();
    update();
}

void AppButton::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void AppButton::setCornerRadius(int radius)
{
    m_cornerRadius = radius;
    update();
}

void AppButton::setCustomColors(const QColor& background, const QColor& foreground, const QColor& border)
{
    m_hasCustomColors = true;
    m_custom = Look{background, foreground, border};
    update();
}

QSize AppButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int padding = horizontalPadding();
    int width = labelWidth() + 2 * padding;
    if (hasIcon()) {
        width += m_iconSize + m_iconSpacing;
    }
    // Example: a 50 pixel label in a filled button gives 50 + 2 * 24 = 98 pixels; an 18 pixel icon
    // with an 8 pixel gap makes it 50 + 2 * 16 + 26 = 108. A font 30 pixels high raises the height
    // from 40 to 46.
    return {qMax(width, 64), qMax(kButtonHeight, metrics.height() + 16)};
}

QSize AppButton::minimumSizeHint() const
{
    // Narrower than the hint's floor of 64; paintEvent() elides a label that does not fit.
    return {48, sizeHint().height()};
}

int AppButton::labelWidth() const
{
    const QString shown = text();
    const QFont current = font();
    // The width starts at -1, so the first call measures; after that a change of text or font
    // makes the stored value stale.
    if (m_measuredWidth < 0 || shown != m_measuredText || current != m_measuredFont) {
        m_measuredWidth = QFontMetrics(current).horizontalAdvance(shown);
        m_measuredText = shown;
        m_measuredFont = current;
    }
    return m_measuredWidth;
}

int AppButton::horizontalPadding() const
{
    if (m_variant == Variant::text) {
        return 12;
    }
    return hasIcon() ? 16 : 24;
}

qreal AppButton::radius() const
{
    // Half the height is worked out on each call, so the ends stay round when the button is
    // resized.
    return m_cornerRadius < 0 ? height() / 2.0 : static_cast<qreal>(m_cornerRadius);
}

AppButton::Look AppButton::currentLook() const
{
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    Look look;
    if (m_hasCustomColors) {
        look = m_custom;
        // A busy button is disabled too, but its foreground keeps full strength here because the
        // spinner takes that colour.
        if (!isEnabled()) {
            look.background = AppTheme::withOpacity(look.background, 0.5);
            if (!m_busy) {
                look.foreground = AppTheme::withOpacity(look.foreground, 0.6);
            }
            look.border = AppTheme::withOpacity(look.border, 0.5);
        }
        return look;
    }
    const QColor accent = m_destructive ? c.error : c.primary;
    const QColor onAccent = m_destructive ? c.onError : c.onPrimary;
    switch (m_variant) {
    case Variant::filled:
        look = {accent, onAccent, {}};
        break;
    case Variant::tonal:
        look = {m_destructive ? c.errorContainer : c.secondaryContainer,
                m_destructive ? c.onErrorContainer : c.onSecondaryContainer,
                {}};
        break;
    case Variant::outlined:
        look = {Qt::transparent, accent, accent};
        break;
    case Variant::text:
        look = {Qt::transparent, accent, {}};
        break;
    }
    if (!isEnabled()) {
        if (m_busy && look.background.alpha() > 0) {
            // Busy keeps its colour, half transparent, so the spinner reads as progress.
            look.background = AppTheme::withOpacity(look.background, 0.5);
        } else {
            // Transparent backgrounds stay transparent, so a disabled outlined or text button
            // gains no fill; a busy one of these lands in this branch too.
            if (look.background.alpha() > 0) {
                look.background = AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
            }
            look.foreground = AppTheme::withOpacity(c.onSurface, theme.state.disabledContent);
            if (look.border.isValid()) {
                look.border = AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
            }
        }
    }
    return look;
}

void AppButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = currentLook();
    const QRectF bounds = QRectF(rect());
    // At 40 pixels high, a radius of 30 is cut to 20.
    const qreal r = qMin(radius(), bounds.height() / 2.0);

    if (look.background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.background);
        painter.drawRoundedRect(bounds, r, r);
    }
    if (look.border.isValid() && look.border.alpha() > 0) {
        painter.setPen(QPen(look.border, 1.0));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen width, so the 1 pixel line stays wholly inside the widget.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    const bool keyboardFocus = kit_paint::hasVisibleFocus(this);
    if (isEnabled()) {
        const qreal layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), keyboardFocus);
        if (layer > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppTheme::withOpacity(look.foreground, layer));
            painter.drawRoundedRect(bounds, r, r);
        }
    }
    kit_paint::paintFocusRing(painter, this, bounds, r);

    if (m_busy) {
        // Picks up a theme, variant or colour change made while busy; the comparison avoids
        // setting the colour on each paint.
        if (m_spinner->color() != look.foreground) {
            m_spinner->setColor(look.foreground);
        }
        return;
    }

    const QFontMetrics metrics(font());
    // The gap counts just when there is a label, so an icon alone is centred by its own width.
    const int iconSpace = hasIcon() ? m_iconSize + (text().isEmpty() ? 0 : m_iconSpacing) : 0;
    const QString label = metrics.elidedText(text(), Qt::ElideRight, qMax(0, width() - iconSpace - 16));
    const qreal contentWidth = iconSpace + metrics.horizontalAdvance(label);
    // Example: in a 108 pixel wide button, 26 pixels of icon space and a 50 pixel label make 76,
    // so centred content starts at 54 - 38 = 16. Alignments without the AlignLeft flag are
    // centred.
    qreal x = (m_alignment & Qt::AlignLeft) ? bounds.left() + horizontalPadding() : bounds.center().x() - contentWidth / 2.0;
    if (hasIcon()) {
        const QRectF iconRect(x, bounds.center().y() - m_iconSize / 2.0, m_iconSize, m_iconSize);
        if (!m_leadingIcon.isNull()) {
            m_leadingIcon.paint(&painter, iconRect.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        } else {
            MaterialIcons::paint(&painter, iconRect, m_iconName, look.foreground);
        }
        x += iconSpace;
    }
    painter.setPen(look.foreground);
    painter.setFont(font());
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label);
}

void AppButton::resizeEvent(QResizeEvent* event)
{
    KitButton::resizeEvent(event);
    // No layout manages the spinner, so it is centred by hand; in a 100 by 40 button it lands at
    // 38, 8.
    m_spinner->setGeometry((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize);
}
