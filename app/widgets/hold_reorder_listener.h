#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

#include <app/utils/timer_source.h>

// A vertical list of item widgets that the user reorders by holding one still and then dragging
// it. Used for the playbook's folders and tags and for the film room's playlists.
//
// A press on an item starts a hold: after kLiftDelayMs still the item lifts (drawn raised with a
// shadow), after `delay` still (kMenuDelayMs by default) the hold is complete: the item settles,
// holdCompleted() is emitted (the folder list opens its menu there) and the item may be dragged.
// A move of more than kHoldSlopPx (exactly kHoldSlopPx does not count) before that cancels the
// hold, the lift and the drag alike; a release or a cancel before that ends it (the item settles,
// and the press stays an ordinary click for the item). After the hold, a move beyond the slop
// starts the drag: the item follows the pointer, the others make room, and the release drops it,
// reporting reordered(oldIndex, newIndex) with the new index counted before the item is taken out
// (moving index 2 of 5 to 4 puts it at 3). The drag is an ordinary run of pointer events on the
// item: no nested event loop, so timers, repaints and the rest of the window keep running.
//
// With DragStart::atOnce a move beyond the slop during the hold starts the drag at once instead of
// cancelling it; holding still still completes the hold as above.
class HoldReorderListener : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLiftDelayMs = 500;
    static constexpr int kMenuDelayMs = 1000;
    static constexpr int kHoldSlopPx = 8;

    enum class DragStart { afterHold, atOnce };

    explicit HoldReorderListener(QWidget* parent = nullptr);
    ~HoldReorderListener() override;

    // The list owns its items; they are laid out top to bottom at their preferred heights.
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return m_items; }
    void setSpacing(int spacing);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isReorderEnabled() const { return m_enabled; }
    void setDelayMs(int delayMs) { m_delayMs = delayMs; }
    void setDragStart(DragStart start) { m_dragStart = start; }
    DragStart dragStart() const { return m_dragStart; }
    int delayMs() const { return m_delayMs; }
    // Replaces the timer behind the hold (tests drive a manual one).
    void setTimerSource(std::unique_ptr<TimerSource> timer);

    // The lifted item's index, or -1.
    int liftedIndex() const { return m_liftedIndex; }
    // The dragged item's index (where it was), or -1 while nothing is dragged.
    int draggedIndex() const { return m_dragging ? m_pressIndex : -1; }
    // While dragging: where a release now would drop the item, in the reorder convention.
    int dropIndex() const { return m_dropIndex; }

    // Ends a hold or a drag without reordering (the item settles in its old place).
    void cancel();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void pressStarted(int index, QPoint globalPosition);
    void liftedChanged(int index);
    void holdCompleted(int index, QPoint globalPosition);
    void holdCancelled();
    void dragStarted(int index);
    void reordered(int oldIndex, int newIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Phase { idle, pressed, held, dragging };

    int indexOfItem(QObject* watched) const;
    void watch(QWidget* widget);
    void onPress(int index, QPoint globalPosition);
    bool onMove(QPoint globalPosition);
    bool onRelease();
    void lift(int index);
    void settle();
    void stopHold();
    void layoutItems();
    int slotTop(int slot) const;
    int computeDropIndex(int pointerY) const;

    QList<QWidget*> m_items;
    std::unique_ptr<TimerSource> m_timer;
    Phase m_phase = Phase::idle;
    bool m_dragging = false;
    bool m_enabled = true;
    int m_delayMs = kMenuDelayMs;
    DragStart m_dragStart = DragStart::afterHold;
    int m_spacing = 0;
    int m_pressIndex = -1;
    int m_liftedIndex = -1;
    int m_dropIndex = -1;
    QPoint m_pressGlobal;
    int m_grabOffsetY = 0;
    int m_dragTop = 0;
};
