/*
 * Draws equal-width segments in a pill and moves one selection among them by mouse or keyboard.
 * segmentRect divides the width for both painting and hit testing, so a click lands on the segment
 * seen there. Clicks and keys go through setCurrentIndex, which ignores an index that is out of
 * range or already current, and otherwise repaints and emits the signal. The current index is -1
 * exactly while there are no segments.
 */
#include "segmented_control.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSegmentHeight = 40;
constexpr int kSegmentIcon = 18;

} // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Without tracking, move events come only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the weight is set on this font, so the family and size are still inherited.
    QFont labelFont;
    labelFont.setWeight(QFont::Medium);
    setFont(labelFont);
}

void SegmentedControl::addSegment(const QString& label, const QString& iconName)
{
    m_segments.append({label, iconName});
    // The first segment added becomes the current one, without a currentIndexChanged signal.
    if (m_current < 0) {
        m_current = 0;
    }
    updateGeometry();
    update();
}

void SegmentedControl::setSegments(const QStringList& labels)
{
    m_segments.clear();
    for (const QString& label : labels) {
        m_segments.append({label, {}});
    }
    // Keeps the old index where it still fits: index 3 with two new labels becomes 1, and -1
    // becomes 0. The signal is not emitted, even when the index changes.
    m_current = m_segments.isEmpty() ? -1 : qBound(0, m_current, count() - 1);
    updateGeometry();
    update();
}

QString SegmentedControl::segmentLabel(int index) const
{
    return index >= 0 && index < count() ? m_segments[index].label : QString();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == m_current) {
        return;
    }
    m_current = index;
    setAccessibleDescription(segmentLabel(index));
    update();
    emit currentIndexChanged(index);
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const Segment& segment : m_segments) {
        // The 8 is the gap between icon and label; paintEvent uses the same sum, so the two must
        // change together.
        const int iconSpace = segment.iconName.isEmpty() ? 0 : kSegmentIcon + 8;
        widest = qMax(widest, metrics.horizontalAdvance(segment.label) + iconSpace);
    }
    // The widest segment sets the width of all: two labels 40 and 60 wide without icons give 2 *
    // (60 + 48) = 216. An empty control still counts as one segment.
    return {qMax(1, count()) * (widest + 48), kSegmentHeight};
}

// Less than the size hint, since paintEvent shortens labels that do not fit.
QSize SegmentedControl::minimumSizeHint() const
{
    return {qMax(1, count()) * 48, kSegmentHeight};
}

QRectF SegmentedControl::segmentRect(int index) const
{
    // A real number, so no pixels are lost to rounding: three segments in 100 pixels are 33.3 wide
    // each. With no segments the divisor is 1.
    const qreal w = static_cast<qreal>(width()) / qMax(1, count());
    return QRectF(index * w, 0, w, height());
}

// QRectF::contains() includes the edges, so a point on the border of two segments belongs to the
// left one. Gives -1 when no segment is hit.
int SegmentedControl::segmentAt(const QPointF& pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = outer.height() / 2.0;
    QPainterPath pill;
    pill.addRoundedRect(outer, radius, radius);

    painter.save();
    // Cuts the square fills of the first and last segments to the pill's round ends. The clip is
    // lifted before the outline is drawn, as it would cut away the outer half of that line.
    painter.setClipPath(pill);
    for (int i = 0; i < count(); ++i) {
        const QRectF r = segmentRect(i);
        const bool selected = i == m_current;
        if (selected) {
            painter.fillRect(r, isEnabled() ? c.primary : AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer));
        }
        if (isEnabled() && i == m_hovered) {
            painter.fillRect(r, AppTheme::withOpacity(selected ? c.onPrimary : c.onSurface, theme.state.hover));
        }
    }
    painter.restore();

    const QColor border = isEnabled() ? c.outline : AppTheme::withOpacity(c.onSurface, theme.state.disabledContainer);
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pill);
    // Starts at 1 because each line is drawn at a segment's left edge, and the first one's is the
    // outline: three segments get two lines.
    for (int i = 1; i < count(); ++i) {
        const qreal x = segmentRect(i).left();
        painter.drawLine(QPointF(x, outer.top()), QPointF(x, outer.bottom()));
    }

    const QFontMetrics metrics(font());
    painter.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRectF r = segmentRect(i);
        const bool selected = i == m_current;
        QColor text = selected ? c.onPrimary : c.onSurface;
        if (!isEnabled()) {
            text = AppTheme::withOpacity(c.onSurface, theme.state.disabledContent);
        }
        const Segment& segment = m_segments[i];
        const int iconSpace = segment.iconName.isEmpty() ? 0 : kSegmentIcon + 8;
        // Leaves 24 pixels of the segment free besides the icon: a segment 100 wide with an icon
        // has 100 - 24 - 26 = 50 for its label. A very narrow segment gets 0 rather than a
        // negative width.
        const QString label =
            metrics.elidedText(segment.label, Qt::ElideRight, qMax(0, static_cast<int>(r.width()) - 24 - iconSpace));
        const qreal contentWidth = iconSpace + metrics.horizontalAdvance(label);
        // Icon and shortened label are centred as one group. An icon with a label 34 wide takes
        // 60, so in a segment 100 wide the group starts 20 from its left edge.
        qreal x = r.center().x() - contentWidth / 2.0;
        if (iconSpace > 0) {
            const QRectF iconRect(x, r.center().y() - kSegmentIcon / 2.0, kSegmentIcon, kSegmentIcon);
            MaterialIcons::paint(&painter, iconRect, segment.iconName, text);
            x += iconSpace;
        }
        painter.setPen(text);
        painter.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    // Round the whole control: the current segment shows in its fill, which the ring's colour
    // may match.
    kit_paint::paintFocusRing(painter, this, QRectF(rect()), radius);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    // The selection changes on the press, not on the release. A left press is accepted even when
    // it hits no segment.
    if (event->button() == Qt::LeftButton) {
        const int index = segmentAt(event->position());
        if (index >= 0) {
            setCurrentIndex(index);
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    const int index = segmentAt(event->position());
    // Repaints only when the pointer enters another segment, not at each move.
    if (index != m_hovered) {
        m_hovered = index;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SegmentedControl::leaveEvent(QEvent* event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A step past either end asks for -1 or count(), which setCurrentIndex ignores, so the
    // selection does not wrap round. The key is still accepted and does not reach the parent.
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentIndex(m_current + (rtl ? 1 : -1));
        break;
    case Qt::Key_Right:
        setCurrentIndex(m_current + (rtl ? -1 : 1));
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        setCurrentIndex(count() - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SegmentedControl::focusInEvent(QFocusEvent* event)
{
    kit_paint::noteFocusIn(this, event->reason());
    QWidget::focusInEvent(event);
}

void SegmentedControl::focusOutEvent(QFocusEvent* event)
{
    // The focus ring is part of paintEvent, so it needs a repaint to go away.
    update();
    QWidget::focusOutEvent(event);
}
