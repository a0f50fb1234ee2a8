/*
 * Draws a sliding switch whose whole look follows from one number, m_position. The button's
 * toggled signal starts an animation that moves this number between 0 and 1, and each step
 * repaints. paintEvent() blends the track, border, thumb colour, thumb size and thumb place from
 * it, so they change together.
 */
#include "app_switch.h"

#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kTrackWidth = 52;
constexpr int kTrackHeight = 32;

} // namespace

AppSwitch::AppSwitch(QWidget* parent) : KitButton(parent)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(120);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Stopped first, so that a slide still running can't overwrite the position set below.
        m_slide->stop();
        // Nobody would see a slide on a hidden switch, so it takes its end position at once and is
        // right when first shown.
        if (!isVisible()) {
            m_position = on ? 1.0 : 0.0;
            update();
            return;
        }
        // Starts from the present position: a switch toggled back at 0.4 returns from 0.4 without
        // a jump.
        m_slide->setStartValue(m_position);
        m_slide->setEndValue(on ? 1.0 : 0.0);
        m_slide->start();
    });
}

QSize AppSwitch::sizeHint() const
{
    // Room around the track for the focus ring and the thumb's state layer.
    return {kTrackWidth + 8, kTrackHeight + 8};
}

bool AppSwitch::hitButton(const QPoint& pos) const
{
    // The margin around the track takes clicks as well.
    return rect().contains(pos);
}

void AppSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const QRectF track((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = kTrackHeight / 2.0;
    const qreal t = m_position;

    auto mix = [](const QColor& a, const QColor& b, qreal amount) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * amount),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * amount),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * amount),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * amount));
    };
    QColor trackOff = c.surfaceContainerHighest;
    QColor trackOn = AppTheme::withOpacity(c.primary, 0.5);
    QColor thumbOff = c.outline;
    QColor thumbOn = c.primary;
    QColor borderOff = c.outline;
    if (!isEnabled()) {
        trackOff = AppTheme::withOpacity(c.surfaceContainerHighest, theme.state.disabledContainer);
        trackOn = AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
        thumbOff = AppTheme::withOpacity(c.onSurface, theme.state.disabledContent);
        thumbOn = c.surface;
        borderOff = AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
    }
    // The border fades out over the first half of the slide: at t = 0.25 it is half blended to
    // transparent, and from 0.5 on there is no pen, so the blend amount never passes 1.
    painter.setPen(t < 0.5 ? QPen(mix(borderOff, Qt::transparent, t * 2.0), 2.0) : Qt::NoPen);
    painter.setBrush(mix(trackOff, trackOn, t));
    // An inset of 1, half the pen's width, keeps the border inside the track.
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);

    // The diameter grows from 16 when off to 24 when on, and is 28 while pressed in either state.
    const qreal thumbDiameter = (isDown() ? 28.0 : 16.0 + 8.0 * t);
    const qreal leftCentre = track.left() + radius;
    const qreal rightCentre = track.right() - radius;
    // The centre runs from 16 to 36 pixels from the track's left edge, a travel of 20; at t = 0.5
    // it stands at 26.
    const QPointF centre(leftCentre + (rightCentre - leftCentre) * t, track.center().y());
    const bool keyboardFocus = kit_paint::hasVisibleFocus(this);
    if (isEnabled()) {
        const qreal layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), keyboardFocus);
        if (layer > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppTheme::withOpacity(t > 0.5 ? c.primary : c.onSurface, layer));
            // A radius of 20 reaches 4 pixels beyond the track, which is the room sizeHint() adds
            // on each side.
            painter.drawEllipse(centre, 20.0, 20.0);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(thumbOff, thumbOn, t));
    painter.drawEllipse(centre, thumbDiameter / 2.0, thumbDiameter / 2.0);
    kit_paint::paintFocusRing(painter, this, track.adjusted(-3, -3, 3, 3), radius + 3);
}
