#pragma once

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// The base of everything that lies over the current screen inside the window: dialogs, bottom
// sheets, side drawers and pop-up menus. It covers the navigator with a scrim, holds one panel
// (the visible surface, which subclasses fill and place), keeps keyboard focus inside itself,
// closes on Escape and on a click outside the panel when allowed, and animates in and out.
// It is a route of the navigator: open() answers the value it is finished with.
class OverlayRoute : public QWidget {
    Q_OBJECT
public:
    explicit OverlayRoute(QWidget* parent = nullptr);
    ~OverlayRoute() override;

    // Shows it over the navigator that holds the context (Navigator::of); the
    // task completes with the value passed to finish(), or an invalid QVariant when dismissed.
    QCoro::Task<QVariant> open(QWidget* context);

    // Leaves with a result.
    void finish(const QVariant& result = {});

    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    void setEscapeDismissible(bool dismissible) { m_escapeDismissible = dismissible; }
    bool escapeDismissible() const { return m_escapeDismissible; }
    // Opacity of the scrim's colour when fully shown; 0 leaves the screen beneath undimmed.
    void setScrimOpacity(qreal opacity) { m_scrimOpacity = opacity; }

    // The visible surface. Its colour defaults to the theme's surface colour.
    QWidget* panel() const { return m_panel; }
    void setPanelColor(const QColor& color);
    // Corner radii: top-left, top-right, bottom-right, bottom-left.
    void setPanelRadii(int topLeft, int topRight, int bottomRight, int bottomLeft);

    bool isLeaving() const { return m_leaving; }

    // Called by the navigator when the route comes and goes.
    void enter();
    void leave(const QVariant& result = {});

signals:
    // Emitted once, when the overlay leaves, with its result.
    void finished(const QVariant& result);

protected:
    // Where the panel stands when fully shown, within the overlay's rectangle.
    virtual QRect panelGeometry(const QRect& area) const = 0;
    // Where it stands part-way through the entry animation (0 hidden .. 1 shown); by default the
    // final place, faded in.
    virtual QRect panelGeometryAt(const QRect& area, qreal progress) const;
    virtual bool fadesPanel() const { return true; }
    // Gives focus to the first control; by default the overlay itself, so that Tab starts at the
    // panel's first control and Enter and Escape reach keyPressEvent.
    virtual void focusInitial();
    // Focuses the panel's first control that takes Tab focus (buttons only when asked); answers
    // whether one was found.
    bool focusFirstControl(bool includeButtons);
    // Puts content into the panel's layout in place of the old content (deleted); answers the
    // new content, or the old one when there is none new.
    QWidget* swapContent(QWidget* old, QWidget* content, QBoxLayout* layout);
    // Re-places the panel (after a resize or a change of content).
    void relayout();
    qreal progress() const { return m_progress; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setProgress(qreal progress);
    void animateTo(qreal target, int durationMs);

    QWidget* m_panel = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QVariantAnimation* m_animation = nullptr;
    qreal m_progress = 0.0;
    qreal m_scrimOpacity = 0.32;
    bool m_barrierDismissible = true;
    bool m_escapeDismissible = true;
    bool m_leaving = false;
    bool m_finishedEmitted = false;
    bool m_entered = false;
};
