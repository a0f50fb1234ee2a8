/*
 * Draws one player's marker and answers pointer questions about it. Geometry is computed afresh
 * from the inputs when needed, so painting, hit testing and repaint bounds agree on where the
 * marker is. Painting builds up from the shadow through fill, outline and label to the shade. Taps
 * are handled here because two quick ones can count as a double tap; the time of the last tap
 * lives outside the inputs, so new inputs leave it alone.
 */
#include "player_widget.h"

#include <app/render/box_shadow.h>
#include <app/render/play_render_style.h>
#include <app/render/player_shade_painter.h>

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr QRgb kOvalShadow = 0x4D000000;

BoxShadow markerShadow(const PlayerWidget::Inputs& inputs, double scale)
{
    // An oval keeps its dark drop shadow even when selected, and only its outline changes colour.
    // Other shapes swap the shadow for a centred glow, with selection winning over
    // multi-selection.
    if (inputs.player.shape != PlayerShape::oval && (inputs.isSelected || inputs.isMultiSelected)) {
        const QRgb glow = inputs.isSelected ? kSelectionYellow : kMultiSelectionGreen;
        return BoxShadow{colorAtOpacity(glow, 0.5), QPointF(), 8.0 * scale, 2.0 * scale};
    }
    const QColor shadow = inputs.player.shape == PlayerShape::oval ? QColor::fromRgba(kOvalShadow) : colorAtOpacity(0xFF000000, 0.3);
    return BoxShadow{shadow, QPointF(0.0, 2.0 * scale), 4.0 * scale, 0.0};
}

} // namespace

PlayerWidget::PlayerWidget(Inputs inputs, const platform::Clock& clock) : m_inputs(std::move(inputs)), m_clock(clock) {}

void PlayerWidget::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
}

PlayerMarkerGeometry PlayerWidget::geometry() const
{
    return PlayerMarkerGeometry::compute(m_inputs.player, m_inputs.isTackle, m_inputs.isSelected || m_inputs.isMultiSelected,
                                         QSizeF(m_inputs.canvasWidth, m_inputs.canvasHeight));
}

QColor PlayerWidget::labelColorOn(const QColor& fill)
{
    // Mid-grey (128, 128, 128) has a luminance of about 0.22 and so gets white text; black needs a
    // much lighter fill.
    return relativeLuminance(fill) > 0.5 ? Qt::black : Qt::white;
}

PlayElementView::Common PlayerWidget::common() const
{
    return commonOf(m_inputs);
}

QRectF PlayerWidget::paintBounds() const
{
    const PlayerMarkerGeometry marker = geometry();
    // Follows the shadow or glow in use now, so the bounds change with selection. The extra pixel
    // leaves room for antialiased edges.
    const double reach = markerShadow(m_inputs, marker.scale).reach() + 1.0;
    QRectF bounds = marker.outlinePath().boundingRect().adjusted(-reach, -reach, reach, reach);
    if (!m_inputs.player.label.isEmpty()) {
        // The label is drawn unclipped and can be wider than its marker, so its box joins the
        // bounds. No painter exists here, hence the font for the primary screen.
        const QFontMetricsF metrics(playFont(marker.labelPixelSize, QFont::Bold, nullptr));
        const double halfWidth = metrics.horizontalAdvance(m_inputs.player.label) / 2.0 + 1.0;
        bounds |= QRectF(marker.centre.x() - halfWidth, marker.centre.y() - metrics.height() / 2.0, 2.0 * halfWidth, metrics.height());
    }
    return bounds;
}

bool PlayerWidget::hitTest(QPointF canvasPoint) const
{
    // Tests the shape itself, not its rectangle, so the corners around a circle do not take hold
    // of the player.
    return !m_inputs.ignorePointer && geometry().outlinePath().contains(canvasPoint);
}

void PlayerWidget::paint(QPainter& painter) const
{
    const PlayerMarkerGeometry marker = geometry();
    const Player& player = m_inputs.player;
    // The label colour below is chosen from this remapped colour, the one really painted, not from
    // the stored one.
    const QColor fill = remapPlayColor(player.color);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const BoxShadow shadow = markerShadow(m_inputs, marker.scale);
    const BoxShadow::Shape shadowShape = player.shape == PlayerShape::circle || player.shape == PlayerShape::oval
                                             ? BoxShadow::Shape::ellipse
                                             : BoxShadow::Shape::roundedRect;
    shadow.paint(painter, m_inputs.shadows, marker.centre, shadowShape, marker.markerRect.size(), marker.cornerRadius, marker.rotationDegrees);

    painter.fillPath(marker.outlinePath(), fill);

    QColor outline = Qt::black;
    if (m_inputs.isSelected) {
        outline = QColor::fromRgba(kSelectionYellow);
    } else if (m_inputs.isMultiSelected) {
        outline = QColor::fromRgba(kMultiSelectionGreen);
    }
    painter.setPen(QPen(outline, marker.outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(marker.strokePath());

    if (!player.label.isEmpty()) {
        painter.setFont(playFont(marker.labelPixelSize, QFont::Bold, painter.device()));
        painter.setPen(labelColorOn(fill));
        // Serves only to centre the text on the marker; its 1000 x 500 size is no limit, since
        // TextDontClip lets longer text run over.
        const QRectF textBox(marker.centre.x() - 500.0, marker.centre.y() - 250.0, 1000.0, 500.0);
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextDontClip, player.label);
    }

    // Comes last so that it darkens the label and outline too. It gets the unturned rectangle,
    // which is enough because a diamond shows no shade.
    PlayerShadePainter{player.shade, player.shape}.paint(painter, marker.markerRect);
    painter.restore();
}

bool PlayerWidget::isShadeCapable() const
{
    return m_inputs.player.playerPosition == PlayerPosition::offensiveLine || m_inputs.player.playerPosition == PlayerPosition::center;
}

void PlayerWidget::tap()
{
    if (m_inputs.ignorePointer) {
        return;
    }
    // A first tap calls onTap at once instead of waiting for a second, so a double tap yields
    // onTap and then onDoubleTap. A gap of exactly kDoubleTapMs still counts.
    const qint64 now = m_clock.monotonicMs();
    if (m_inputs.isTackle && isShadeCapable() && m_lastTapTime && now - *m_lastTapTime <= kDoubleTapMs) {
        // Forgetting the time makes a third quick tap a single tap again, not the end of another
        // double tap.
        m_lastTapTime.reset();
        call(&m_inputs.onDoubleTap);
        return;
    }
    m_lastTapTime = now;
    call(&m_inputs.onTap);
}
