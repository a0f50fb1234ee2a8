/*
 * Draws a tick box, its round hover area and its label by hand, and leaves the checked state and
 * clicks to the button base class. paintEvent() first settles four colours from the error flag,
 * the custom colours and the theme, then draws from back to front. The 40 pixel target fixes the
 * geometry that sizeHint() and the painting share.
 */
#include "app_checkbox.h"

#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kBox = 18;
constexpr int kTarget = 40;

QColor pick(const QColor& custom, const QColor& fallback)
{
    return custom.isValid() ? custom : fallback;
}

} // namespace

AppCheckbox::AppCheckbox(const QString& label, QWidget* parent) : KitButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AppCheckbox::setError(bool error)
{
    m_error = error;
    update();
}

void AppCheckbox::setCustomColors(const QColor& outline, const QColor& fill, const QColor& check,
                                  const QColor& errorOutline, const QColor& label)
{
    m_outline = outline;
    m_fill = fill;
    m_check = check;
    m_errorOutline = errorOutline;
    m_label = label;
    update();
}

QSize AppCheckbox::sizeHint() const
{
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text()) + 8;
    // Example: a 100 pixel label gives 40 + 108 = 148; painting starts the text at 44, which
    // leaves 104 for it.
    return {kTarget + textWidth, kTarget};
}

bool AppCheckbox::hitButton(const QPoint& pos) const
{
    // Blank space around the label counts as a hit as well.
    return rect().contains(pos);
}

void AppCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const QRectF target(0, (height() - kTarget) / 2.0, kTarget, kTarget);
    // In a widget 40 pixels high the box spans 11 to 29 both ways.
    const QRectF box(target.center().x() - kBox / 2.0, target.center().y() - kBox / 2.0, kBox, kBox);

    QColor outline = m_error ? pick(m_errorOutline, c.error) : pick(m_outline, c.onSurfaceVariant);
    // In the error state the error outline colour fills the box too, and a custom fill is passed
    // over.
    QColor fill = m_error ? pick(m_errorOutline, c.error) : pick(m_fill, c.primary);
    // A custom tick colour holds in the error state as well.
    QColor check = pick(m_check, m_error ? c.onError : c.onPrimary);
    QColor label = pick(m_label, c.onSurface);
    if (!isEnabled()) {
        // A disabled box drops the error colour and uses one faded colour for both outline and
        // fill.
        outline = fill = AppTheme::withOpacity(pick(m_outline, c.onSurface), theme.state.disabledContent);
        label = AppTheme::withOpacity(label, theme.state.disabledContent);
    }
    const bool keyboardFocus = kit_paint::hasVisibleFocus(this);
    if (isEnabled()) {
        const qreal layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), keyboardFocus);
        if (layer > 0) {
            painter.setPen(Qt::NoPen);
            // A ticked box tints the circle with its own fill, so the error colour shows there
            // too.
            painter.setBrush(AppTheme::withOpacity(isChecked() ? fill : c.onSurface, layer));
            painter.drawEllipse(target);
        }
    }
    kit_paint::paintFocusRing(painter, this, target, kTarget / 2.0);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 2, 2);
        QPainterPath tick;
        // With the box at 11, 11 the tick runs from 15, 20.5 down to 18.5, 24 and up to 25, 16.5.
        tick.moveTo(box.left() + 4.0, box.top() + 9.5);
        tick.lineTo(box.left() + 7.5, box.top() + 13.0);
        tick.lineTo(box.left() + 14.0, box.top() + 5.5);
        QPen pen(check, 2.0);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(outline, 2.0));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the 2 pixel pen, so the outline's outer edge lies where the filled box
        // ends.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    if (!text().isEmpty()) {
        painter.setPen(label);
        painter.setFont(font());
        painter.drawText(QRectF(target.right() + 4, 0, width() - target.right() - 4, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    }
}
