#pragma once

#include <app/models/play.h>
#include <app/render/box_shadow_cache.h>

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class PlaybookPlayCard;
class PlaybookPlaysModel;
class PlayThumbnailRenderer;

// The vertically scrolling grid of play cards: square cells, as many columns as
// playbook_library::gridColumnCount gives for the grid's whole width (the padding around the cells
// included), one PlaybookPlayCard per
// play of its model (PlaybookPlaysModel), in the model's order. A change of the model's rows binds
// the cards on screen again; a change of one row's data updates that row's card only.
//
// Only the rows on screen (and one row beyond each edge) have cards: scrolling hands the cards of
// rows that leave to the plays of rows that come, so a book of thousands of plays costs as much
// as one screenful, and card pictures are painted only for what is seen or about to be (each
// thumbnail from the thumbnail cache when it has been painted before). The pictures of the rows
// beyond the edges are prepared one card at a time between frames, so that a row scrolled into
// view is a blit; a scroll moves the pixels already on screen and paints only the strip that
// comes into view. Thumbnails not in the cache are drawn off the GUI thread by the grid's
// PlayThumbnailRenderer, only for the cards that have pictures; a card shows its white preview box
// until its thumbnail is ready, and a scroll drops the requests of the cards scrolled away.
class PlaybookGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kGridPadding = 16;
    static constexpr int kGridSpacing = 16;

    explicit PlaybookGrid(QWidget* parent = nullptr);

    // The plays shown and whether each is checked; the grid follows the model's changes.
    void setModel(PlaybookPlaysModel* model);
    PlaybookPlaysModel* model() const;
    qsizetype playCount() const;
    void setEditMode(bool editMode);
    // The space between rows (kGridSpacing unless set); columns keep kGridSpacing.
    void setRowSpacing(int spacing);
    // The colour of the cards' names (PlaybookPlayCard::setNameColor); invalid for the theme's.
    void setNameColor(const QColor& color);

    std::function<void(const Play&)> onTap;
    std::function<void(const Play&)> onLongPress;
    std::function<void(const Play&, QPoint)> onSecondaryTap;
    // Runs each time a card is bound to a play, so that its owner can dress the card for it.
    std::function<void(PlaybookPlayCard*)> onCardBound;

    int columnCount() const;
    // The side of a square cell.
    int cellSize() const;
    // The card showing the play of this index; null when its row is not on screen.
    PlaybookPlayCard* cardAt(qsizetype index) const;
    // The card showing the play with this identifier; null when it is not on screen.
    PlaybookPlayCard* cardFor(const QString& playId) const;
    // Every card that shows a play now, in play order.
    QList<PlaybookPlayCard*> visibleCards() const;
    // Where the cell of an index lies in the viewport now.
    QRect cellRect(qsizetype index) const;
    // What draws the cards' thumbnails off the GUI thread.
    PlayThumbnailRenderer* thumbnailRenderer() const { return m_thumbnails; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollRange();
    void layoutCards();
    PlaybookPlayCard* takeCard();
    void bindCard(PlaybookPlayCard* card, qsizetype index);
    // Prepares one card picture that is not painted yet, then comes back on the next turn of the
    // event loop for the next one.
    void prepareNextPicture();

    // Every card on screen is bound again: the plays at their indexes may be others now.
    void rebindAll();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<PlaybookPlaysModel> m_model;
    bool m_editMode = false;
    int m_rowSpacing = kGridSpacing;
    QColor m_nameColor;
    // Cards by the index of the play they show; spare cards wait hidden.
    QHash<qsizetype, PlaybookPlayCard*> m_cards;
    QList<PlaybookPlayCard*> m_spare;
    // The cards' shadow picture: they are all of one size, so it is blurred once for the grid.
    BoxShadowCache m_cardShadows;
    QTimer m_prepareTimer;
    PlayThumbnailRenderer* m_thumbnails = nullptr;
};
