/*
 * Draws the strip in two layers and turns mouse input on it into callbacks. The blocks and markers
 * are kept in an image that is dropped when content, size, palette or style changes and made again
 * by the next paint; the playhead is drawn over it on every paint. A press is judged later, as a
 * drag by the moves or as a tap by the release. Seeking does not move the playhead here: that
 * takes a call of setPositionSec by the owner.
 */
#include "cut_timeline.h"

#include <app/models/film/cut_timeline.h>
#include <app/render/cut_timeline_painter.h>
#include <app/theme/app_theme.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <cmath>

CutTimeline::CutTimeline(Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CutTimeline::setContent(QList<double> markerTimes, QList<FilmCut> cuts, qsizetype selectedIndex,
                             CollapsedTimeline timeline)
{
    m_markerTimes = std::move(markerTimes);
    m_cuts = std::move(cuts);
    m_selectedIndex = selectedIndex;
    m_timeline = std::move(timeline);
    // layout() reads the members, so the new content has to be stored first. m_bodyLayout
    // describes the picture only while there is one, hence the null test before the comparison.
    if (const CutTimelineLayout next = layout(); !m_body.isNull() && sameCutTimelineBody(next, m_bodyLayout)) {
        // A rename or a new tag: the picture stands, only the playhead may have moved.
        if (next.playhead != m_paintedPlayhead) {
            update();
        }
        return;
    }
    m_body = {};
    update();
}

void CutTimeline::setPositionSec(double positionSec)
{
    // The position affects only the playhead, so m_body is kept, and an unchanged position costs
    // no repaint.
    if (positionSec == m_positionSec) {
        return;
    }
    m_positionSec = positionSec;
    update();
}

CutTimelineLayout CutTimeline::layout() const
{
    return layoutCutTimeline(m_timeline, m_cuts, m_markerTimes, m_positionSec, m_selectedIndex, width(), height());
}

QSize CutTimeline::sizeHint() const
{
    return {400, kStripHeight};
}

QSize CutTimeline::minimumSizeHint() const
{
    return {0, kStripHeight};
}

void CutTimeline::paintEvent(QPaintEvent* /*event*/)
{
    const CutTimelineLayout laidOut = layout();
    const qreal ratio = devicePixelRatioF();
    if (m_body.isNull()) {
        // Markers reach a little above the strip and blocks past its right edge: the picture is
        // the widget's area, which is all a paint can reach anyway.
        m_body = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Lets the painter work in widget coordinates: at a ratio of 2, a strip of 400 by 44 has
        // an image of 800 by 88 that is still drawn as 400 by 44.
        m_body.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels.
        m_body.fill(Qt::transparent);
        QPainter bodyPainter(&m_body);
        paintCutTimelineBody(bodyPainter, laidOut, AppTheme::of(this).colors.primary);
        m_bodyLayout = laidOut;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_body);
    paintCutTimelinePlayhead(painter, laidOut);
    // setContent compares with this to tell whether the playhead on screen is out of date.
    m_paintedPlayhead = laidOut.playhead;
}

void CutTimeline::resizeEvent(QResizeEvent* event)
{
    m_body = {};
    QWidget::resizeEvent(event);
}

void CutTimeline::changeEvent(QEvent* event)
{
    // The picture holds the theme's primary colour, so it cannot outlive a change of colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_body = {};
    }
    QWidget::changeEvent(event);
}

void CutTimeline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_dragSought = false;
    m_pressPosition = event->position();
}

void CutTimeline::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    if (!m_dragging) {
        // With a drag distance of 10, a move by (8, 9) can still end as a tap, (12, 5) starts a
        // drag, and (5, 12) drops the press, so the release after it does nothing.
        const QPointF delta = event->position() - m_pressPosition;
        // Only a drag that leaves sideways seeks; one that leaves upwards or downwards is nobody's.
        if (std::abs(delta.x()) <= QApplication::styleHints()->startDragDistance() &&
            std::abs(delta.y()) <= QApplication::styleHints()->startDragDistance()) {
            return;
        }
        if (std::abs(delta.y()) > std::abs(delta.x())) {
            m_pressed = false;
            return;
        }
        m_dragging = true;
    }
    if (const std::optional<double> raw = cutTimelineDragAt(m_timeline, event->position().x(), width());
        raw && m_callbacks.onSeek) {
        // Set only when a seek is really sent; a drag that found no time ends without onScrubEnd.
        m_dragSought = true;
        m_callbacks.onSeek(*raw);
    }
}

void CutTimeline::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    // The gesture's flags are cleared before any callback runs, so a callback that comes back to
    // this widget finds no gesture under way.
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        if (std::exchange(m_dragSought, false) && m_callbacks.onScrubEnd) {
            m_callbacks.onScrubEnd();
        }
        return;
    }
    // A tap counts where it is released, which may be a few pixels from the press.
    const CutTimelineTap tap = cutTimelineTapAt(m_timeline, m_markerTimes, m_cuts, event->position().x(), width());
    switch (tap.kind) {
    case CutTimelineTap::Kind::none:
        break;
    case CutTimelineTap::Kind::marker:
        if (m_callbacks.onMarkerTap) {
            m_callbacks.onMarkerTap(tap.rawSec);
        }
        break;
    case CutTimelineTap::Kind::playCut:
        if (m_callbacks.onPlayCut) {
            m_callbacks.onPlayCut(tap.cutIndex);
        }
        break;
    case CutTimelineTap::Kind::seek:
        if (m_callbacks.onSeek) {
            m_callbacks.onSeek(tap.rawSec);
        }
        break;
    }
}
