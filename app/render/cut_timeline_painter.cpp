/*
 * Draws a finished CutTimelineLayout and adds only the border inset, the marker turn and the
 * colours. paintCutTimeline runs the body first and the playhead second, so the line lies over
 * blocks and markers. The body changes pen, brush and transform between a save and a restore,
 * while the playhead is a single fillRect that needs no painter state of its own.
 */
#include "cut_timeline_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <numbers>

void paintCutTimeline(QPainter& painter, const CutTimelineLayout& layout, const QColor& primary)
{
    paintCutTimelineBody(painter, layout, primary);
    paintCutTimelinePlayhead(painter, layout);
}

void paintCutTimelinePlayhead(QPainter& painter, const CutTimelineLayout& layout)
{
    painter.fillRect(layout.playhead, QColor::fromRgba(CutTimelineLayout::kPlayheadColor));
}

void paintCutTimelineBody(QPainter& painter, const CutTimelineLayout& layout, const QColor& primary)
{
    using L = CutTimelineLayout;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Alpha 31 of 255 is about 12 %.
    painter.setBrush(QColor(255, 255, 255, 31));
    painter.drawRoundedRect(layout.track, L::kTrackRadius, L::kTrackRadius);

    QColor faded = primary;
    faded.setAlphaF(0.55F);
    const QPen selectedBorder(Qt::white, 2.0);
    for (const L::Block& block : layout.blocks) {
        if (block.selected) {
            painter.setPen(selectedBorder);
            painter.setBrush(primary);
            // The border lies inside the block, as a decorated box draws it.
            painter.drawRoundedRect(block.rect.adjusted(1, 1, -1, -1), L::kBlockRadius - 1, L::kBlockRadius - 1);
        } else {
            // The pen is set again for each block because a selected block before this one leaves
            // its white border pen behind.
            painter.setPen(Qt::NoPen);
            painter.setBrush(faded);
            painter.drawRoundedRect(block.rect, L::kBlockRadius, L::kBlockRadius);
        }
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(L::kMarkerColor));
    // QPainter::rotate takes degrees: 0.785398 rad comes to about 45, which stands the square on
    // its corner.
    const double degrees = L::kMarkerAngleRad * 180.0 / std::numbers::pi;
    for (const QRectF& square : layout.markers) {
        // Each marker gets its own save and restore, otherwise its shift and turn would add up
        // with those of the next one.
        painter.save();
        painter.translate(square.center());
        painter.rotate(degrees);
        painter.drawRoundedRect(QRectF(-square.width() / 2, -square.height() / 2, square.width(), square.height()),
                                L::kMarkerRadius, L::kMarkerRadius);
        painter.restore();
    }
    painter.restore();
}
