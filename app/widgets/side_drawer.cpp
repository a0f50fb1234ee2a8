/*
 * Holds a panel against the left or right edge and slides it in, on top of what OverlayRoute does.
 * panelGeometry gives the place at rest, and panelGeometryAt moves it outwards by the part of the
 * slide still to go.
 */
#include "side_drawer.h"

#include <app/theme/app_theme.h>

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMinimumUncovered = 56;

} // namespace

SideDrawer::SideDrawer(QWidget* content, Edge edge, QWidget* parent) : OverlayRoute(parent), m_edge(edge)
{
    setObjectName(u"SideDrawer"_s);
    const int radius = AppTheme::of(this).shape.large;
    if (edge == Edge::left) {
        setPanelRadii(0, radius, radius, 0);
    } else {
        setPanelRadii(radius, 0, 0, radius);
    }
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    // Must follow the creation of the layout, which setContent takes from the panel.
    setContent(content);
}

void SideDrawer::setContent(QWidget* content)
{
    m_content = swapContent(m_content, content, static_cast<QBoxLayout*>(panel()->layout()));
}

void SideDrawer::setDrawerWidth(int width)
{
    m_width = width;
    relayout();
}

QRect SideDrawer::panelGeometry(const QRect& area) const
{
    // In an area 400 wide, a drawer of 360 is cut to 344. An area narrower than 56 gives a width
    // of 0, not a negative one.
    const int width = qMax(0, qMin(m_width, area.width() - kMinimumUncovered));
    // QRect::right() is the last column inside, hence the + 1: with columns 0 to 799 and a width
    // of 360, x is 440.
    const int x = m_edge == Edge::left ? area.left() : area.right() + 1 - width;
    return QRect(x, area.top(), width, area.height());
}

QRect SideDrawer::panelGeometryAt(const QRect& area, qreal progress) const
{
    QRect target = panelGeometry(area);
    // Progress 0 puts the panel just outside its edge and 1 at rest; at 0.25 a panel 360 wide is
    // still 270 pixels out.
    const int offset = qRound((1.0 - progress) * target.width());
    target.translate(m_edge == Edge::left ? -offset : offset, 0);
    return target;
}

void SideDrawer::focusInitial()
{
    // The drawer's first control, so that Tab and the arrow keys start inside it.
    if (!focusFirstControl(true)) {
        OverlayRoute::focusInitial();
    }
}
