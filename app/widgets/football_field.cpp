#include "football_field.h"

#include <QPainter>
#include <QPaintEvent>

FootballField::FootballField(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FootballField::setChild(QWidget* child)
{
    if (child == m_child) {
        return;
    }
    delete m_child;
    m_child = child;
    if (m_child) {
        m_child->setParent(this);
        m_child->setGeometry(fieldRect());
        m_child->show();
    }
}

void FootballField::setFieldMode(FieldMode mode)
{
    if (mode != m_painter.fieldMode) {
        m_painter.fieldMode = mode;
        settingsChanged();
    }
}

void FootballField::setShowLineOfScrimmage(bool show)
{
    if (show != m_painter.showLineOfScrimmage) {
        m_painter.showLineOfScrimmage = show;
        settingsChanged();
    }
}

void FootballField::setFieldLevel(std::optional<FieldLevel> level)
{
    if (level != m_painter.fieldLevel) {
        m_painter.fieldLevel = level;
        settingsChanged();
    }
}

void FootballField::setEndZoneEnabled(bool enabled)
{
    if (enabled != m_painter.endZoneEnabled) {
        m_painter.endZoneEnabled = enabled;
        settingsChanged();
    }
}

void FootballField::settingsChanged()
{
    m_cache = QPixmap();
    if (m_child) {
        m_child->setGeometry(fieldRect());
    }
    update();
}

QRect FootballField::fieldRect() const
{
    const int border = borderWidth(m_painter.fieldMode);
    return rect().adjusted(border, border, -border, -border);
}

QColor FootballField::backgroundColor(FieldMode mode)
{
    switch (mode) {
    case FieldMode::defaultMode: return QColor::fromRgba(0xFFE0E0E0);
    case FieldMode::grass: return QColor::fromRgba(0xFF2E7D32);
    case FieldMode::chalkboard: return QColor::fromRgba(0xFF1F2937);
    }
    return QColor::fromRgba(0xFFE0E0E0);
}

QColor FootballField::borderColor(FieldMode mode)
{
    return QColor::fromRgba(mode == FieldMode::defaultMode ? 0xFF9E9E9E : 0xFF000000);
}

int FootballField::borderWidth(FieldMode mode)
{
    return mode == FieldMode::defaultMode ? 3 : 2;
}

QRectF FootballField::paintField(QPainter& painter, const QRectF& bounds, const FootballFieldPainter& field)
{
    const double border = borderWidth(field.fieldMode);
    const QRectF inner = bounds.adjusted(border, border, -border, -border);
    painter.save();
    painter.fillRect(bounds, backgroundColor(field.fieldMode));
    painter.setPen(QPen(borderColor(field.fieldMode), border, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0));
    if (inner.width() > 0 && inner.height() > 0) {
        painter.setClipRect(inner, Qt::IntersectClip);
        painter.translate(inner.topLeft());
        field.paint(painter, inner.size());
    }
    painter.restore();
    return inner;
}

void FootballField::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixelSize = (QSizeF(size()) * ratio).toSize();
    if (m_cache.isNull() || m_cache.size() != pixelSize || m_cache.devicePixelRatio() != ratio) {
        m_cache = QPixmap(pixelSize);
        m_cache.setDevicePixelRatio(ratio);
        QPainter cachePainter(&m_cache);
        paintField(cachePainter, QRectF(rect()), m_painter);
    }
    QPainter painter(this);
    painter.drawPixmap(QRectF(event->rect()), m_cache, QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio));
}

void FootballField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child) {
        m_child->setGeometry(fieldRect());
    }
}
