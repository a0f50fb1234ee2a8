#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

#include <memory>

class FilmRoomController;
class GameCardDelegate;
class TimerSource;

// The film room's grid of game cards over the controller's games model: 12 pixels around the grid
// and between cards, as many columns as fit with each at most 320 pixels wide, every card 4:3.
// Only the cards on screen are painted, and so only they fetch covers.
//
// A click, Enter or Space opens the card's game. A long press (kLongPressMs still), a right click
// (its menu's "Delete") or Delete on the focused card asks to delete the game; the controller
// does that for editors only, and for anyone else these do nothing.
class FilmGamesGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 320;
    static constexpr int kGap = 12;
    static constexpr int kLongPressMs = 500;
    static constexpr int kLongPressSlopPx = 8;

    explicit FilmGamesGrid(FilmRoomController* controller, QWidget* parent = nullptr);
    ~FilmGamesGrid() override;

    // Replaces the long press timer (tests drive a manual one).
    void setTimerSource(std::unique_ptr<TimerSource> timer);
    // The rectangle of the game's card in viewport coordinates; empty when it has none.
    QRect cardRect(const QString& gameId) const;
    // The size of one grid cell (a card with the gap around it).
    QSize cellSize() const { return m_cellSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateCellSize();
    // The width the view wraps its cells in.
    int layoutWidth() const;
    QString gameIdAt(const QModelIndex& index) const;
    void openMenu(const QModelIndex& index, const QPoint& globalPos);

    QPointer<FilmRoomController> m_controller;
    GameCardDelegate* m_delegate = nullptr;
    std::unique_ptr<TimerSource> m_timer;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    bool m_longPressed = false;
    QSize m_cellSize;
};
