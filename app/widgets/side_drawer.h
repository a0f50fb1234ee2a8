#pragma once

#include <app/navigation/overlay_route.h>

// A modal drawer that slides in from the left or right edge over a scrim, full height, 360 wide
// at most (leaving at least 56 pixels of the screen beneath visible). Escape, Back and a click on
// the scrim close it.
class SideDrawer : public OverlayRoute {
    Q_OBJECT
public:
    enum class Edge { left, right };

    explicit SideDrawer(QWidget* content = nullptr, Edge edge = Edge::left, QWidget* parent = nullptr);

    // The drawer takes ownership of the content.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setDrawerWidth(int width);
    Edge edge() const { return m_edge; }

protected:
    QRect panelGeometry(const QRect& area) const override;
    QRect panelGeometryAt(const QRect& area, qreal progress) const override;
    bool fadesPanel() const override { return false; }
    void focusInitial() override;

private:
    Edge m_edge;
    int m_width = 360;
    QWidget* m_content = nullptr;
};
