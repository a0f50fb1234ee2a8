/*
 * Places a defense shape's box on the canvas and draws the shape there, directly or through a
 * sprite cache. boxSize and boxRect turn the normalised position into a pixel box, and layoutBox
 * hands that same box to painting, hit testing and the paint bounds, so the three stay in step.
 * paint lays down glow and border first, then the shape in the area they leave. The inputs are the
 * only state, so a change through setInputs shows in the next call.
 */
#include "defense_shape_widget.h"

#include <app/render/box_shadow.h>
#include <app/render/play_render_style.h>
#include <app/render/shape_painter.h>
#include <app/render/sprite_cache.h>

#include <QFontMetricsF>
#include <QPainter>

#include <optional>

namespace {

constexpr double kBorderWidth = 2.0;

// The shape through the cache: its picture is keyed by everything that changes it except its place.
void paintThroughCache(QPainter& painter, const ShapePainter& shapePainter, const QRectF& area, SpriteCache& sprites)
{
    // The label may be wider than the box; the outline reaches 1.25 beyond its path.
    QRectF bounds = area.adjusted(-2, -2, 2, 2);
    // The bounds grow to hold the label around the area's centre with 2 px to spare on each side.
    // For an area 20 wide and a label 40 wide, they go from 24 to 44 wide.
    if (!shapePainter.label.isEmpty()) {
        const QFontMetricsF metrics(playFont(10.0, QFont::Bold, painter.device()));
        const double halfWidth = metrics.horizontalAdvance(shapePainter.label) / 2.0 + 2.0;
        bounds |= QRectF(area.center().x() - halfWidth, area.center().y() - metrics.height() / 2.0 - 2.0, 2.0 * halfWidth,
                         metrics.height() + 4.0);
    }
    // The key holds the area's offset within the bounds, not its place on the canvas, so a shape
    // that is only moved can keep its picture. Any new property that alters the drawing has to
    // join the key, or an outdated picture could be reused.
    const QByteArray key = "shape|" + QByteArray::number(static_cast<int>(shapePainter.shapeType)) + '|'
                           + QByteArray::number(shapePainter.color.rgba()) + '|' + shapePainter.label.toUtf8() + '|'
                           + QByteArray::number(area.width(), 'g', 8) + 'x' + QByteArray::number(area.height(), 'g', 8) + '|'
                           + QByteArray::number(area.left() - bounds.left(), 'g', 8) + ','
                           + QByteArray::number(area.top() - bounds.top(), 'g', 8);
    sprites.paint(painter, bounds, key, [&](QPainter& target) { shapePainter.paint(target, area); });
}

} // namespace

DefenseShapeWidget::DefenseShapeWidget(Inputs inputs) : m_inputs(std::move(inputs)) {}

void DefenseShapeWidget::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
}

QSizeF DefenseShapeWidget::boxSize(const DefenseShape& shape)
{
    if (shape.shapeType == ShapeType::zone) {
        return QSizeF(shape.zoneWidth.value_or(shape.size), shape.zoneHeight.value_or(shape.size));
    }
    return QSizeF(shape.size, shape.size);
}

QRectF DefenseShapeWidget::boxRect(const DefenseShape& shape, QSizeF canvas)
{
    const QSizeF size = boxSize(shape);
    // The position is the centre, in fractions of the canvas. On a 400 x 200 canvas (0.5, 0.25)
    // becomes (200, 50), and a box of 30 x 30 then runs from (185, 35) to (215, 65).
    const QPointF centre(shape.position.x() * canvas.width(), shape.position.y() * canvas.height());
    return QRectF(centre - QPointF(size.width() / 2.0, size.height() / 2.0), size);
}

QRectF DefenseShapeWidget::layoutBox() const
{
    return boxRect(m_inputs.defenseShape, QSizeF(m_inputs.canvasWidth, m_inputs.canvasHeight));
}

PlayElementView::Common DefenseShapeWidget::common() const
{
    return commonOf(m_inputs);
}

QRectF DefenseShapeWidget::paintBounds() const
{
    // The reach is taken from the yellow glow for either highlight colour, so this relies on both
    // glows reaching equally far. Without a highlight 2 px are allowed, and 1 px is added in both
    // cases.
    const double reach = (highlightColor(m_inputs.isSelected, m_inputs.isMultiSelected) ? selectionGlow(kSelectionYellow).reach() : 2.0) + 1.0;
    QRectF bounds = layoutBox().adjusted(-reach, -reach, reach, reach);
    // A label can stick out of a small box, so its text rectangle about the centre is joined to
    // the bounds.
    if (!m_inputs.defenseShape.label.isEmpty()) {
        const QFontMetricsF metrics(playFont(10.0, QFont::Bold, nullptr));
        const double halfWidth = metrics.horizontalAdvance(m_inputs.defenseShape.label) / 2.0 + 1.0;
        const QPointF centre = layoutBox().center();
        bounds |= QRectF(centre.x() - halfWidth, centre.y() - metrics.height() / 2.0, 2.0 * halfWidth, metrics.height());
    }
    return bounds;
}

bool DefenseShapeWidget::hitTest(QPointF canvasPoint) const
{
    // Only the box takes the pointer, edges included. The glow and a label reaching beyond the box
    // do not.
    return !m_inputs.ignorePointer && layoutBox().contains(canvasPoint);
}

void DefenseShapeWidget::paint(QPainter& painter) const
{
    const DefenseShape& shape = m_inputs.defenseShape;
    const QRectF box = layoutBox();
    const std::optional<QRgb> highlight = highlightColor(m_inputs.isSelected, m_inputs.isMultiSelected);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = box;
    // The glow is painted before border and shape so that it lies beneath them.
    if (highlight) {
        selectionGlow(*highlight).paint(painter, m_inputs.shadows, box.center(), BoxShadow::Shape::roundedRect, box.size());
        // A stroke is centred on its path, so moving the path in by half the border width keeps
        // all of it inside the box. The shape then loses the full width on each side: a 30 x 30
        // box leaves an area of 26 x 26.
        const double inset = kBorderWidth / 2.0;
        painter.setPen(QPen(QColor::fromRgba(*highlight), kBorderWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(inset, inset, -inset, -inset));
        area = box.adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
    }
    const QSizeF size = boxSize(shape);
    const ShapePainter shapePainter{shape.shapeType, remapPlayColor(shape.color), shape.label, size.width(), size.height()};
    if (m_inputs.sprites == nullptr) {
        shapePainter.paint(painter, area);
    } else {
        paintThroughCache(painter, shapePainter, area, *m_inputs.sprites);
    }
    painter.restore();
}
