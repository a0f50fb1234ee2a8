/*
 * Paints one picker segment whose background fades between unselected and selected. setSelected
 * moves m_fill, through the animation or directly, and a change of m_fill schedules a repaint that
 * reads it for both the fill's opacity and the text colour. A click leaves the selection alone:
 * the owner has to call setSelected.
 */
#include "side_segment.h"

#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QFocusEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kSideSegmentFillMs = 200;
}

SideSegment::SideSegment(const QString& label, bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , m_compact(compact)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    QFont labelFont = font();
    labelFont.setPixelSize(compact ? 12 : 14);
    labelFont.setBold(true);
    setFont(labelFont);
    m_fillAnimation = new QVariantAnimation(this);
    m_fillAnimation->setDuration(kSideSegmentFillMs);
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toReal();
        update();
    });
}

void SideSegment::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        m_fillAnimation->stop();
        // Starting from the current m_fill keeps a reversal smooth: deselecting at 0.6 fades from
        // 0.6 to 0 instead of jumping to 1 first.
        m_fillAnimation->setStartValue(m_fill);
        m_fillAnimation->setEndValue(selected ? 1.0 : 0.0);
        // Hidden segments take their end state at once; there is nothing to watch fade.
        if (isVisible()) {
            m_fillAnimation->start();
        } else {
            m_fill = selected ? 1.0 : 0.0;
            update();
        }
    }
}

QSize SideSegment::sizeHint() const
{
    return m_compact ? QSize(34, 28) : QSize(44, 36);
}

void SideSegment::paintEvent(QPaintEvent* /*event*/)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter painter(this);
    if (m_fill > 0.0) {
        QColor fill = theme.colors.secondaryContainer;
        fill.setAlphaF(fill.alphaF() * m_fill);
        painter.fillRect(rect(), fill);
    }
    // The text colour is not blended; it switches once at half fill, so 0.49 still draws in
    // onSurface.
    painter.setPen(m_fill >= 0.5 ? theme.colors.onSecondaryContainer : theme.colors.onSurface);
    painter.drawText(rect(), Qt::AlignCenter, text());
    kit_paint::paintFocusRing(painter, this, QRectF(rect()), 4);
}

void SideSegment::focusInEvent(QFocusEvent* event)
{
    kit_paint::noteFocusIn(this, event->reason());
    QAbstractButton::focusInEvent(event);
}
