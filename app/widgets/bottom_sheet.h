#pragma once

#include <app/navigation/overlay_route.h>

#include <QList>
#include <QPointer>

class QVBoxLayout;

// A modal sheet that rises from the bottom edge over a scrim, at most 640 wide, with a drag
// handle. It rests at one of its snap heights (fractions of the available height), or fits its
// content when it has none. Dragging the handle moves it; letting go snaps to the nearest height,
// or dismisses it when dragged well below the lowest. Up and Down on the focused handle step
// between the snap heights; Escape, Back and a click on the scrim dismiss it.
class BottomSheet : public OverlayRoute {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* content = nullptr, QWidget* parent = nullptr);

    // The sheet takes ownership of the content.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Ascending fractions (0..1] of the height available; empty to fit the content.
    void setSnapFractions(const QList<qreal>& fractions);
    QList<qreal> snapFractions() const { return m_snaps; }
    int currentSnap() const { return m_currentSnap; }
    void setCurrentSnap(int index);

    // The control that has the keyboard when the sheet opens (the handle when none is set).
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }

    void setDragEnabled(bool enabled);
    bool isDragEnabled() const { return m_dragEnabled; }

    // Height in pixels the sheet rests at now (without a drag in progress).
    int restingHeight() const;

protected:
    QRect panelGeometry(const QRect& area) const override;
    QRect panelGeometryAt(const QRect& area, qreal progress) const override;
    bool fadesPanel() const override { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInitial() override;

private:
    int snapHeight(int index, const QRect& area) const;
    int fittedHeight(const QRect& area, int width) const;
    int nearestSnap(int height) const;
    int maxHeight(const QRect& area) const;

    QWidget* m_handle = nullptr;
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_initialFocus;
    QVBoxLayout* m_layout = nullptr;
    QList<qreal> m_snaps;
    int m_currentSnap = 0;
    bool m_dragEnabled = true;
    bool m_dragging = false;
    qreal m_dragStartY = 0;
    int m_dragStartHeight = 0;
    int m_dragHeight = -1; // height while dragging; -1 when resting
};
