/*
 * Works out where a bottom sheet sits and turns mouse and key events on its handle into height
 * changes or a dismissal. The panel's height comes from m_dragHeight while that is not negative,
 * otherwise from the current snap, or from the content when there are no snaps. Setters and the
 * event filter change this state and then call relayout(); the geometry functions only read it.
 * Heights are capped by maxHeight(), which leaves a gap at the top.
 */
#include "bottom_sheet.h"

#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSheetMaxWidth = 640;
constexpr int kHandleArea = 36;
constexpr int kTopGap = 56; // the sheet never covers the top of the window entirely

// The grip at the top of the sheet: a short rounded bar, focusable for keyboard users.
class DragHandle final : public QWidget {
public:
    explicit DragHandle(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"dragHandle"_s);
        setFixedHeight(kHandleArea);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(QObject::tr("Drag handle"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTheme& theme = AppTheme::of(this);
        const QRectF bar(width() / 2.0 - 16, 16, 32, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::withOpacity(theme.colors.onSurfaceVariant, 0.6));
        painter.drawRoundedRect(bar, 2, 2);
        kit_paint::paintFocusRing(painter, this, bar.adjusted(-8, -8, 8, 8), 10);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        kit_paint::noteFocusIn(this, event->reason());
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }
};

} // namespace

BottomSheet::BottomSheet(QWidget* content, QWidget* parent) : OverlayRoute(parent)
{
    setObjectName(u"BottomSheet"_s);
    const int radius = AppTheme::of(this).shape.sheet;
    setPanelRadii(radius, radius, 0, 0);
    m_layout = new QVBoxLayout(panel());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_handle = new DragHandle(panel());
    m_handle->installEventFilter(this);
    m_layout->addWidget(m_handle);
    setContent(content);
}

void BottomSheet::setContent(QWidget* content)
{
    m_content = swapContent(m_content, content, m_layout);
}

// Drops fractions of zero or less, cuts larger ones to 1 and sorts the rest: {0.9, 0, 1.5, 0.5}
// becomes {0.5, 0.9, 1.0}. Index 0 is therefore the lowest height, which dismissal and the arrow
// keys rely on.
void BottomSheet::setSnapFractions(const QList<qreal>& fractions)
{
    m_snaps.clear();
    for (qreal fraction : fractions) {
        if (fraction > 0.0) {
            m_snaps.append(qMin<qreal>(fraction, 1.0));
        }
    }
    std::sort(m_snaps.begin(), m_snaps.end());
    // A shorter list can leave the index past the end, so it is clamped; an empty list gives 0.
    m_currentSnap = qBound(0, m_currentSnap, qMax(0, static_cast<int>(m_snaps.size()) - 1));
    relayout();
}

void BottomSheet::setCurrentSnap(int index)
{
    if (m_snaps.isEmpty()) {
        return;
    }
    m_currentSnap = qBound(0, index, static_cast<int>(m_snaps.size()) - 1);
    relayout();
}

void BottomSheet::setDragEnabled(bool enabled)
{
    m_dragEnabled = enabled;
    m_handle->setVisible(enabled);
    relayout();
}

int BottomSheet::maxHeight(const QRect& area) const
{
    return qMax(0, area.height() - kTopGap);
}

int BottomSheet::fittedHeight(const QRect& area, int width) const
{
    QLayout* layout = panel()->layout();
    // The panel's layout counts the handle as well as the content; wrapped text needs the height
    // for the actual width.
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    return qMin(wanted, maxHeight(area));
}

int BottomSheet::snapHeight(int index, const QRect& area) const
{
    if (m_snaps.isEmpty()) {
        return fittedHeight(area, qMin(area.width(), kSheetMaxWidth));
    }
    const qreal fraction = m_snaps[qBound(0, index, static_cast<int>(m_snaps.size()) - 1)];
    // In an area 800 high, 0.5 gives 400, while 1.0 is cut from 800 to 744 by the top gap.
    return qMin(qRound(area.height() * fraction), maxHeight(area));
}

int BottomSheet::restingHeight() const
{
    return snapHeight(m_currentSnap, rect());
}

int BottomSheet::nearestSnap(int height) const
{
    int best = 0;
    int bestDistance = INT_MAX;
    // Without snaps the loop still runs once, for the fitted height at index 0. On a tie the lower
    // snap wins: between 400 and 744, 572 goes to 400 and 573 to 744.
    for (int i = 0; i < qMax(1, static_cast<int>(m_snaps.size())); ++i) {
        const int distance = qAbs(snapHeight(i, rect()) - height);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QRect BottomSheet::panelGeometry(const QRect& area) const
{
    const int width = qMin(area.width(), kSheetMaxWidth);
    const int height = m_dragHeight >= 0 ? m_dragHeight : snapHeight(m_currentSnap, area);
    // QRect::bottom() is the last row inside the area, hence the + 1: a height of 400 in an area
    // from 0 to 800 starts at 400.
    return QRect(area.left() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height);
}

QRect BottomSheet::panelGeometryAt(const QRect& area, qreal progress) const
{
    QRect target = panelGeometry(area);
    // At progress 0 the panel lies fully below the area, at 1 it rests; a sheet 400 high at 0.25
    // is still 300 pixels down.
    target.translate(0, qRound((1.0 - progress) * target.height()));
    return target;
}

void BottomSheet::focusInitial()
{
    if (m_initialFocus && m_initialFocus->isVisible() && m_initialFocus->isEnabled()) {
        m_initialFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_handle->isVisible()) {
        m_handle->setFocus(Qt::OtherFocusReason);
        return;
    }
    OverlayRoute::focusInitial();
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle || !m_dragEnabled || isLeaving()) {
        return OverlayRoute::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        m_dragging = true;
        // Global coordinates are needed because the handle moves along with the panel during the
        // drag.
        m_dragStartY = mouse->globalPosition().y();
        m_dragStartHeight = panel()->height();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging) {
            break;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const qreal dy = mouse->globalPosition().y() - m_dragStartY;
        // Moving down by 100 from a height of 400 gives 300. The lower bound of 0 matters, as a
        // negative value would mean no drag.
        m_dragHeight = qBound(0, qRound(m_dragStartHeight - dy), maxHeight(rect()));
        relayout();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging) {
            break;
        }
        m_dragging = false;
        // After a press without a move m_dragHeight is still -1, so the panel's own height stands
        // in.
        const int released = m_dragHeight >= 0 ? m_dragHeight : panel()->height();
        m_dragHeight = -1;
        // Well below the lowest resting height means "put it away".
        if (released < snapHeight(0, rect()) * 0.6) {
            // With a lowest height of 400, letting go at 239 dismisses and at 240 snaps back.
            finish({});
            return true;
        }
        m_currentSnap = nearestSnap(released);
        relayout();
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // At the highest snap, or without snaps, Up is not consumed here and goes on to the base
        // class.
        if (key->key() == Qt::Key_Up && m_currentSnap + 1 < m_snaps.size()) {
            setCurrentSnap(m_currentSnap + 1);
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            if (m_currentSnap > 0) {
                setCurrentSnap(m_currentSnap - 1);
            } else {
                finish({});
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return OverlayRoute::eventFilter(watched, event);
}
