/*
 * Lays out, paints and hit-tests a text label as a rounded box sized around its text. boxRect
 * supplies the geometry for all three, so a change to padding or font moves them together.
 * Painting measures the text on the painter's device, while hit tests and paint bounds measure it
 * without one. A highlight colour replaces the usual fill and border colours and adds a glow.
 */
#include "text_label_widget.h"

#include <app/render/box_shadow.h>
#include <app/render/play_render_style.h>

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kPaddingX = 8.0;
constexpr double kPaddingY = 4.0;
constexpr double kCornerRadius = 4.0;
constexpr QRgb kLightGrey = 0xFFBDBDBD;
constexpr QRgb kWhite = 0xFFFFFFFF;

QFont labelFont(const TextLabel& label, const QPaintDevice* device)
{
    return playFont(label.fontSize, QFont::Bold, device);
}

QSizeF textSize(const TextLabel& label, const QPaintDevice* device)
{
    const QFont font = labelFont(label, device);
    const QFontMetricsF metrics = device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font);
    // The huge rectangle leaves lines unwrapped; only line breaks in the text itself start new
    // ones.
    return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, label.text).size();
}

} // namespace

TextLabelWidget::TextLabelWidget(Inputs inputs) : m_inputs(std::move(inputs)) {}

void TextLabelWidget::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
}

QRectF TextLabelWidget::boxRect(const TextLabel& label, QSizeF canvas, const QPaintDevice* device)
{
    const QPointF topLeft(label.position.x() * canvas.width(), label.position.y() * canvas.height());
    const QSizeF text = textSize(label, device);
    // Text of 50 x 16 gives a box of 66 x 24.
    return QRectF(topLeft, QSizeF(text.width() + 2.0 * kPaddingX, text.height() + 2.0 * kPaddingY));
}

QRectF TextLabelWidget::layoutBox() const
{
    return boxRect(m_inputs.textLabel, QSizeF(m_inputs.canvasWidth, m_inputs.canvasHeight));
}

PlayElementView::Common TextLabelWidget::common() const
{
    return commonOf(m_inputs);
}

QRectF TextLabelWidget::paintBounds() const
{
    // A highlighted label also paints its glow outside the box, so the bounds must grow by its
    // reach; the extra 1 leaves room for anti-aliased edges.
    const double reach = highlightColor(m_inputs.isSelected, m_inputs.isMultiSelected) ? selectionGlow(kSelectionYellow).reach() + 1.0 : 1.0;
    return layoutBox().adjusted(-reach, -reach, reach, reach);
}

bool TextLabelWidget::hitTest(QPointF canvasPoint) const
{
    // Only the box takes the pointer, not the glow around it.
    return !m_inputs.ignorePointer && layoutBox().contains(canvasPoint);
}

void TextLabelWidget::paint(QPainter& painter) const
{
    const TextLabel& label = m_inputs.textLabel;
    const QRectF box = boxRect(label, QSizeF(m_inputs.canvasWidth, m_inputs.canvasHeight), painter.device());
    const std::optional<QRgb> highlight = highlightColor(m_inputs.isSelected, m_inputs.isMultiSelected);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlight) {
        selectionGlow(*highlight).paint(painter, m_inputs.shadows, box.center(), BoxShadow::Shape::roundedRect, box.size(), kCornerRadius);
    }
    const double borderWidth = highlight ? 2.0 : 1.0;
    const QColor background = highlight ? colorAtOpacity(*highlight, 0.3) : colorAtOpacity(kWhite, 0.8);
    const QColor border = QColor::fromRgba(highlight.value_or(kLightGrey));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
    // A pen is centred on its path, so moving the path in by half the pen width keeps the border
    // inside the box. A border of 2 gives an inset of 1 and a path radius of 3, which leaves the
    // outer corner at 4.
    const double inset = borderWidth / 2.0;
    painter.setPen(QPen(border, borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);

    painter.setFont(labelFont(label, painter.device()));
    painter.setPen(label.color);
    // Taking the padding off again gives back the measured text area; without clipping, glyphs
    // that overhang it stay whole.
    painter.drawText(box.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, label.text);
    painter.restore();
}
