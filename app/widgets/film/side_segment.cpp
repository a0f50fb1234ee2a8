#include "side_segment.h"

#include <app/theme/app_theme.h>

#include <QPainter>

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
}

void SideSegment::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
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
    if (m_selected) {
        painter.fillRect(rect(), theme.colors.secondaryContainer);
    }
    painter.setPen(m_selected ? theme.colors.onSecondaryContainer : theme.colors.onSurface);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
