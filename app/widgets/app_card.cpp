/*
 * Paints a rounded surface inside its own rectangle, with shadow, fill, outline, state layer and
 * focus ring laid over each other in that order. The mouse, hover and focus handlers keep no state
 * beyond m_pressed; they ask for a repaint, and paintEvent() reads hover and focus afresh. A click
 * needs a left press followed by a release inside the card, while a key acts at once on its press.
 */
#include "app_card.h"

#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Room kept free around the surface for the shadow of an elevated card.
constexpr int kShadowRoom = 2;

} // namespace

AppCard::AppCard(Variant variant, QWidget* parent) : QWidget(parent), m_variant(variant)
{
    setAttribute(Qt::WA_Hover);
    // The shadow room is added to the 16 pixel padding because the surface is drawn smaller than
    // the widget.
    setContentsMargins(16 + kShadowRoom, 16 + kShadowRoom, 16 + kShadowRoom, 16 + kShadowRoom);
}

void AppCard::setVariant(Variant variant)
{
    m_variant = variant;
    update();
}

void AppCard::setClickable(bool clickable)
{
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void AppCard::setCornerRadius(int radius)
{
    // Negative values take the theme's card radius, while 0 gives square corners.
    m_radius = radius;
    update();
}

void AppCard::setCustomColors(const QColor& fill, const QColor& outline, qreal outlineWidth)
{
    m_fill = fill;
    m_outline = outline;
    m_outlineWidth = outlineWidth;
    update();
}

void AppCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const qreal radius = m_radius >= 0 ? m_radius : theme.shape.card;
    // Shifted up by a pixel, since the shadow falls mostly below: 2 pixels stay free at each side,
    // 1 above and 3 beneath.
    const QRectF surface = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom - 1, -kShadowRoom, -kShadowRoom - 1);

    QColor fill = m_variant == Variant::filled ? c.surfaceContainerHighest : c.surface;
    if (m_fill.isValid()) {
        fill = m_fill;
    }
    if (m_variant == Variant::elevated && theme.cardElevation > 0) {
        painter.setPen(Qt::NoPen);
        for (int i = 1; i <= kShadowRoom; ++i) {
            QColor shadow = c.shadow;
            // Two passes with alpha 0.07 and 0.035 overlap near the edge and fade outwards; the
            // second reaches 1 pixel sideways and 2 down, within the room left free.
            shadow.setAlphaF(0.07f / static_cast<float>(i));
            painter.setBrush(shadow);
            painter.drawRoundedRect(surface.adjusted(-i * 0.5, -i * 0.25, i * 0.5, i * 1.0), radius + i * 0.5,
                                    radius + i * 0.5);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(surface, radius, radius);

    QColor outline = m_outline;
    // A valid custom outline is drawn on every variant, and a fully transparent one removes the
    // border of an outlined card.
    if (!outline.isValid() && m_variant == Variant::outlined) {
        outline = c.outlineVariant;
    }
    if (outline.isValid() && outline.alpha() > 0) {
        const qreal half = m_outlineWidth / 2.0;
        painter.setPen(QPen(outline, m_outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // Example: a 2 pixel outline on a radius of 12 is drawn 1 pixel in with radius 11, so its
        // outer edge meets that of the fill.
        painter.drawRoundedRect(surface.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    if (m_clickable && isEnabled()) {
        const bool keyboardFocus = kit_paint::hasVisibleFocus(this);
        const qreal layer = kit_paint::stateLayerOpacity(underMouse(), m_pressed, keyboardFocus);
        if (layer > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppTheme::withOpacity(c.onSurface, layer));
            painter.drawRoundedRect(surface, radius, radius);
        }
        kit_paint::paintFocusRing(painter, this, surface, radius);
    }
}

void AppCard::mousePressEvent(QMouseEvent* event)
{
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        // Accepting the press keeps it from passing on to the parent widget.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AppCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_clickable && event->button() == Qt::LeftButton && m_pressed) {
        // Cleared before the signal, so a repaint during a slot, such as one that opens a dialog,
        // shows the card released.
        m_pressed = false;
        update();
        event->accept();
        // Qt sends the release here even when the pointer has left the card; letting go outside
        // cancels the click.
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AppCard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_clickable && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppCard::focusInEvent(QFocusEvent* event)
{
    // The focus reason goes to kit_paint, which paintEvent() later asks whether the focus is
    // visible.
    kit_paint::noteFocusIn(this, event->reason());
    QWidget::focusInEvent(event);
}

void AppCard::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void AppCard::enterEvent(QEnterEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void AppCard::leaveEvent(QEvent* event)
{
    // A release that comes after this finds m_pressed false and emits nothing.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}
