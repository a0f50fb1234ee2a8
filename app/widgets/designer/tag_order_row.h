#pragma once

#include <app/models/play_tag.h>

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class TagToggleChip;
class QHBoxLayout;

// The save dialog's row of tag-order chips, one per entry in order, marked when applied. A click
// (Enter, Space) on a chip asks to toggle it; dragging a chip along the row, or Ctrl+Left and
// Ctrl+Right on a focused chip, asks to move it (list-reorder convention: the new index counts
// positions before the chip is taken out). The row keeps no tags of its own: its owner rebuilds it.
// Chips are named "tag_<name>".
class TagOrderRow : public QWidget {
    Q_OBJECT
public:
    TagOrderRow(const QList<PlayTag>& order, const QList<PlayTag>& applied, QWidget* parent = nullptr);

    const QList<TagToggleChip*>& chips() const { return m_chips; }
    // The gap between chips (8 unless set).
    void setChipSpacing(int pixels);

signals:
    void toggleRequested(int index);
    void moveRequested(int oldIndex, int newIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
    QList<TagToggleChip*> m_chips;
    // The drag in progress: the chip, where the press was, and the chips' resting centres.
    QPointer<TagToggleChip> m_pressed;
    QPoint m_pressPosition;
    bool m_dragging = false;
    QList<double> m_restingCenters;
    int m_restingX = 0;
};
