/*
 * Sizes and centres a square in the widget and has the kit's paint helpers draw in it, either a
 * spinner at the base class's current phase or an arc for its value.
 */
#include "circular_progress_indicator.h"

#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>
#include <QVBoxLayout>

CircularProgressIndicator::CircularProgressIndicator(int diameter, qreal strokeWidth, QWidget* parent)
    : ProgressIndicator(parent), m_diameter(diameter), m_strokeWidth(strokeWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CircularProgressIndicator::setDiameter(int diameter)
{
    m_diameter = diameter;
    updateGeometry();
    update();
}

void CircularProgressIndicator::setStrokeWidth(qreal width)
{
    // The stroke does not enter the size hint, so a repaint is enough, while a new diameter also
    // needs a new layout.
    m_strokeWidth = width;
    update();
}

QSize CircularProgressIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void CircularProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The square never exceeds the diameter and shrinks to fit: in a 60 x 30 widget with diameter
    // 40 the side is 30 and the square starts at (15, 0).
    const qreal side = qMin<qreal>(qMin(width(), height()), m_diameter);
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (isIndeterminate()) {
        kit_paint::drawSpinnerArc(painter, square, phase(), m_strokeWidth, color());
    } else {
        // The value is optional and is read only in this branch, when the indicator is not
        // indeterminate.
        kit_paint::drawProgressArc(painter, square, *value(), m_strokeWidth, color(),
                                   AppTheme::withOpacity(color(), 0.2));
    }
}

QWidget* CircularProgressIndicator::centredPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    // Equal stretches above and below keep the spinner in the vertical middle.
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator(40, 4.0, page), 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}
