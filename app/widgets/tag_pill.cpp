/*
 * Draws a tag as a rounded chip and turns a held left press into a callback. Size and painting
 * both use pillFont() and the same insets, so text measured by pillSize() fits the rectangle
 * paintPill() fills. A press starts a timer; moving too far or releasing stops it, and its timeout
 * runs the action while the button is still down.
 */
#include "tag_pill.h"

#include <app/render/play_render_style.h>
#include <app/render/tag_fg_color.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <cmath>

namespace {
constexpr double kCornerRadius = 12.0;
constexpr double kInsetX = 10.0;
constexpr double kInsetY = 4.0;
constexpr double kFontPixels = 12.0;
} // namespace

TagPill::TagPill(PlayTag tag, std::function<void()> onLongPress, QWidget* parent)
    : QWidget(parent), m_tag(std::move(tag)), m_onLongPress(std::move(onLongPress))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(pillFont());
    m_pressTimer.setSingleShot(true);
    connect(&m_pressTimer, &QTimer::timeout, this, [this] {
        if (m_onLongPress) {
            m_onLongPress();
        }
    });
}

QFont TagPill::pillFont()
{
    return playFont(kFontPixels, QFont::DemiBold, nullptr);
}

void TagPill::setTag(PlayTag tag)
{
    m_tag = std::move(tag);
    // A new name can change the width, and a new colour needs a repaint even at the same size.
    updateGeometry();
    update();
}

QSize TagPill::pillSize(const QString& name)
{
    const QFontMetricsF metrics(pillFont());
    // Rounded up so that a fraction is not cut off: an advance of 41.3 gives 61.3 and so 62.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(name) + 2.0 * kInsetX)),
                 static_cast<int>(std::ceil(metrics.height() + 2.0 * kInsetY)));
}

QSize TagPill::sizeHint() const
{
    return pillSize(m_tag.name);
}

void TagPill::paintPill(QPainter& painter, const QRectF& rect, const PlayTag& tag, double borderWidth, const QColor& border)
{
    const QColor fill = displayColor(tag.color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A low rectangle gets half its height, so 20 high gives 10 rather than 12.
    const double radius = std::min(kCornerRadius, rect.height() / 2.0);
    painter.drawRoundedRect(rect, radius, radius);
    if (borderWidth > 0.0) {
        // The pen straddles its path, so the path moves in by half the width; a border of 2 on
        // radius 12 runs at inset 1 with radius 11.
        const double half = borderWidth / 2.0;
        const QRectF edge = rect.adjusted(half, half, -half, -half);
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(edge, radius - half, radius - half);
    }
    painter.setFont(pillFont());
    painter.setPen(tagFgColorOnFill(fill));
    painter.drawText(rect.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY), Qt::AlignCenter | Qt::TextDontClip, tag.name);
    painter.restore();
}

void TagPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPill(painter, QRectF(rect()), m_tag);
}

void TagPill::mousePressEvent(QMouseEvent* event)
{
    // Without an action the base class handles the press and ignores it, which lets the parent
    // receive it.
    if (!m_onLongPress || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPosition = event->position().toPoint();
    m_pressTimer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    event->accept();
}

void TagPill::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressTimer.isActive()
        && (event->position().toPoint() - m_pressPosition).manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        m_pressTimer.stop();
    }
    QWidget::mouseMoveEvent(event);
}

void TagPill::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressTimer.stop();
    QWidget::mouseReleaseEvent(event);
}
