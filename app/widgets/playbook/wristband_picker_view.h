#pragma once

#include <QListView>
#include <QPersistentModelIndex>

class PlayThumbnailRenderer;
class PrintPickerModel;
class WristbandCardDelegate;

// The wristband print picker's grid over a PrintPickerModel: five cards a row, 8 apart, each twice
// as wide as high, painted by one delegate (WristbandCardDelegate), so that only the cards on
// screen cost anything and their thumbnails are drawn off the GUI thread. A click on a card, or
// Space / Enter on the current one, asks for its play to be toggled (toggleRequested); a locked
// card ignores both and shows its tooltip. The view asks for two rows of cards (fewer when fewer
// are listed), so that a short window takes the room from what stands above it.
class WristbandPickerView : public QListView {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;
    static constexpr int kRowsShown = 2;

    explicit WristbandPickerView(QWidget* parent = nullptr);

    void setPickerModel(PrintPickerModel* model);
    PrintPickerModel* pickerModel() const { return m_model; }
    // The card of a row in viewport coordinates (its cell without the gap); empty when there is none.
    QRect cardRect(int row) const;
    // The size of one grid cell (a card with the gap around it).
    QSize cellSize() const { return m_cellSize; }
    PlayThumbnailRenderer* thumbnails() const { return m_thumbnails; }

    QSize minimumSizeHint() const override;

signals:
    void toggleRequested(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateCellSize();
    // The rows changed: the least height may have too.
    void refit();
    bool isLocked(const QModelIndex& index) const;

    PrintPickerModel* m_model = nullptr;
    PlayThumbnailRenderer* m_thumbnails = nullptr;
    WristbandCardDelegate* m_delegate = nullptr;
    QPersistentModelIndex m_pressed;
    QSize m_cellSize;
    int m_least = -1;
};
