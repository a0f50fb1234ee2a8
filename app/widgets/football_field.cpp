/*
 * Draws the field into a pixmap once and answers each repaint by copying the exposed part of it.
 * The setters drop the pixmap through settingsChanged(), while a new size or screen scale is
 * noticed in paintEvent(), which then paints it anew. The child is kept on the area inside the
 * border whenever that area can change.
 */
#include "football_field.h"

#include <app/render/field_frame.h>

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
        // Setting the parent hides a widget, hence the show() after it has its place.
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
        // The border's width depends on the field mode, so the child's area may have changed.
        m_child->setGeometry(fieldRect());
    }
    update();
}

QRect FootballField::fieldRect() const
{
    const int border = FieldFrame::borderWidth(m_painter.fieldMode);
    return rect().adjusted(border, border, -border, -border);
}

void FootballField::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // The cache is measured in device pixels: 200 x 100 at a ratio of 1.5 needs 300 x 150.
    const QSize pixelSize = (QSizeF(size()) * ratio).toSize();
    if (m_cache.isNull() || m_cache.size() != pixelSize || m_cache.devicePixelRatio() != ratio) {
        m_cache = QPixmap(pixelSize);
        // Set before the painter opens, so that the field is painted in the widget's own
        // coordinates.
        m_cache.setDevicePixelRatio(ratio);
        QPainter cachePainter(&m_cache);
        FieldFrame::paint(cachePainter, QRectF(rect()), m_painter);
    }
    QPainter painter(this);
    // The target is in widget coordinates, the source in device pixels: at a ratio of 2, the part
    // at (10, 20) of 30 x 40 is read from (20, 40) with 60 x 80.
    painter.drawPixmap(QRectF(event->rect()), m_cache, QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio));
}

void FootballField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child) {
        m_child->setGeometry(fieldRect());
    }
}
