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
    updateGeometry();
    update();
}

QSize TagPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_tag.name) + 2.0 * kInsetX)),
                 static_cast<int>(std::ceil(metrics.height() + 2.0 * kInsetY)));
}

void TagPill::paintEvent(QPaintEvent*)
{
    const QColor fill = displayColor(m_tag.color);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = std::min(kCornerRadius, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(tagFgColorOnFill(fill));
    painter.drawText(QRectF(rect()).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY), Qt::AlignCenter | Qt::TextDontClip, m_tag.name);
}

void TagPill::mousePressEvent(QMouseEvent* event)
{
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
