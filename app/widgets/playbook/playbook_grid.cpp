/*
 * Shows a model's plays as a scrolling grid of square cards, with widgets just for the rows in
 * view and one row beyond each edge. Cards are keyed by model row; those out of range wait in a
 * spare pool and are bound to other rows later. Structural model changes retire all cards through
 * rebindAll, while data changes update bound cards in place. Scrolling and resizing end in
 * layoutCards, which reads the scroll bar, so the scroll range is updated before it. A zero-length
 * timer then prepares missing pictures one by one.
 */
#include "playbook_grid.h"

#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/models/playbook_library.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/playbook/playbook_play_card.h>

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

PlaybookGrid::PlaybookGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(u"playGrid"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // An opaque viewport lets a scroll move the pixels already painted and repaint only the strip
    // that comes into view; it shows the screen's own background colour.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(48);
    m_prepareTimer.setSingleShot(true);
    // A zero interval fires once per turn of the event loop, so input and painting get their turn
    // between two pictures.
    m_prepareTimer.setInterval(0);
    connect(&m_prepareTimer, &QTimer::timeout, this, [this] { prepareNextPicture(); });
    m_thumbnails = new PlayThumbnailRenderer(this);
    connect(m_thumbnails, &PlayThumbnailRenderer::pictureReady, this, [this] {
        for (PlaybookPlayCard* card : std::as_const(m_cards)) {
            card->thumbnailsReady();
        }
    });
}

void PlaybookGrid::prepareNextPicture()
{
    for (PlaybookPlayCard* card : std::as_const(m_cards)) {
        // Prepares one picture, re-arms the timer and leaves. The chain ends with the first pass
        // that finds no card lacking a picture.
        if (!card->hasPicture()) {
            card->preparePicture();
            m_prepareTimer.start();
            return;
        }
    }
}

void PlaybookGrid::setModel(PlaybookPlaysModel* model)
{
    if (m_model) {
        // Without this the former model would still trigger rebinding for rows it no longer
        // supplies.
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    if (model != nullptr) {
        // These two signals have the same parameter types and fit one loop; the others differ and
        // are connected singly.
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
            connect(model, signal, this, [this] { rebindAll(); });
        }
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { rebindAll(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { rebindAll(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { rebindAll(); });
        connect(model, &QAbstractItemModel::dataChanged, this, &PlaybookGrid::onDataChanged);
    }
    rebindAll();
}

PlaybookPlaysModel* PlaybookGrid::model() const
{
    return m_model;
}

qsizetype PlaybookGrid::playCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void PlaybookGrid::rebindAll()
{
    // Cards are bound by row number, so an insertion, removal or move can make any binding stale.
    // All cards go to the spare pool and layoutCards binds them afresh. The map is emptied before
    // the range is updated, since a clamped scroll value can itself start a layout, which must not
    // find old bindings.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        it.value()->hide();
        m_spare.append(it.value());
    }
    m_cards.clear();
    updateScrollRange();
    layoutCards();
}

void PlaybookGrid::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // In Qt an empty role list means that anything may have changed, so the short path is taken
    // only when the selection is the single role named.
    const bool selectionOnly = roles.size() == 1 && roles.first() == PlaybookPlaysModel::SelectedRole;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        PlaybookPlayCard* card = m_cards.value(row, nullptr);
        // A row without a card needs nothing now; it reads the current data when it scrolls into
        // range.
        if (card == nullptr) {
            continue;
        }
        if (selectionOnly) {
            card->setSelected(m_model->isSelected(row));
        } else {
            bindCard(card, row);
        }
    }
}

void PlaybookGrid::setEditMode(bool editMode)
{
    if (editMode == m_editMode) {
        return;
    }
    m_editMode = editMode;
    for (PlaybookPlayCard* card : std::as_const(m_cards)) {
        card->setEditMode(editMode);
    }
}

void PlaybookGrid::setRowSpacing(int spacing)
{
    if (spacing == m_rowSpacing) {
        return;
    }
    m_rowSpacing = spacing;
    rebindAll();
}

void PlaybookGrid::setNameColor(const QColor& color)
{
    // Kept as well as applied, so that bindCard can give the colour to cards bound later.
    m_nameColor = color;
    for (PlaybookPlayCard* card : std::as_const(m_cards)) {
        card->setNameColor(color);
    }
}

int PlaybookGrid::columnCount() const
{
    // The rule takes the grid's whole width, its padding included, as game mode's grid does.
    return playbook_library::gridColumnCount(viewport()->width());
}

int PlaybookGrid::cellSize() const
{
    const int columns = columnCount();
    const int available = viewport()->width() - 2 * kGridPadding - (columns - 1) * kGridSpacing;
    // With a width of 400, 3 columns, a padding of 16 and a spacing of 8, 352 pixels remain and
    // each cell gets 117; the leftover pixel stays at the right. The minimum of 1 keeps the size
    // positive in a very narrow viewport.
    return std::max(1, available / columns);
}

QRect PlaybookGrid::cellRect(qsizetype index) const
{
    const int columns = columnCount();
    const int cell = cellSize();
    const int row = static_cast<int>(index / columns);
    const int column = static_cast<int>(index % columns);
    // With 3 columns, index 7 lies in row 2, column 1, both counted from 0. Subtracting the scroll
    // value turns the content position into viewport coordinates.
    return QRect(kGridPadding + column * (cell + kGridSpacing),
                 kGridPadding + row * (cell + m_rowSpacing) - verticalScrollBar()->value(), cell, cell);
}

PlaybookPlayCard* PlaybookGrid::cardAt(qsizetype index) const
{
    return m_cards.value(index, nullptr);
}

PlaybookPlayCard* PlaybookGrid::cardFor(const QString& playId) const
{
    for (PlaybookPlayCard* card : m_cards) {
        if (card->play().id == playId) {
            return card;
        }
    }
    return nullptr;
}

QList<PlaybookPlayCard*> PlaybookGrid::visibleCards() const
{
    QList<qsizetype> indexes = m_cards.keys();
    // Sorting by index gives reading order whatever order the map yields its keys in.
    std::sort(indexes.begin(), indexes.end());
    QList<PlaybookPlayCard*> cards;
    for (qsizetype index : indexes) {
        cards.append(m_cards.value(index));
    }
    return cards;
}

void PlaybookGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the columns and cell size, and so the content height. Bound cards
    // keep their plays and are just placed anew.
    updateScrollRange();
    layoutCards();
}

void PlaybookGrid::scrollContentsBy(int dx, int dy)
{
    // Moves the cards with the pixels they painted; then the rows that come get cards. The
    // thumbnails of cards scrolled away are not drawn; the cards that stay ask again.
    viewport()->scroll(dx, dy);
    // The order matters: old requests are dropped first, layoutCards then retires cards out of
    // range, and only the cards still bound ask again.
    m_thumbnails->forgetPending();
    layoutCards();
    for (PlaybookPlayCard* card : std::as_const(m_cards)) {
        card->requestMissingThumbnail();
    }
}

bool PlaybookGrid::viewportEvent(QEvent* event)
{
    // The viewport paints nothing of its own; the cards paint themselves.
    if (event->type() == QEvent::Paint) {
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PlaybookGrid::updateScrollRange()
{
    const int columns = columnCount();
    const int cell = cellSize();
    // Rounds up, so a part-filled last row counts: 7 plays in 3 columns give (7 + 2) / 3 = 3 rows.
    const qsizetype rows = (playCount() + columns - 1) / columns;
    const int content = rows == 0 ? 0 : static_cast<int>(2 * kGridPadding + rows * cell + (rows - 1) * m_rowSpacing);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content that fits gives the range 0 to 0. If the content shrank, setRange also clamps the
    // current value, so the view does not stay beyond the end.
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

PlaybookPlayCard* PlaybookGrid::takeCard()
{
    if (!m_spare.isEmpty()) {
        // A spare card still carries its former play and callbacks, so it must go through bindCard
        // before it is shown.
        return m_spare.takeLast();
    }
    auto* card = new PlaybookPlayCard(Play(), &m_cardShadows, viewport());
    card->setThumbnailRenderer(m_thumbnails);
    // Hidden until layoutCards has given it a play and a place.
    card->hide();
    return card;
}

void PlaybookGrid::bindCard(PlaybookPlayCard* card, qsizetype index)
{
    const int row = static_cast<int>(index);
    card->setPlay(m_model->at(row));
    card->setEditMode(m_editMode);
    card->setSelected(m_model->isSelected(row));
    // An invalid colour means none has been set, and the card keeps its own.
    if (m_nameColor.isValid()) {
        card->setNameColor(m_nameColor);
    }
    // The card looks its play up again when used: the list may have changed since it was bound.
    card->onTap = [this, card] {
        // The grid's handler is looked up at the time of the tap, so it may be set or replaced
        // after the card was bound.
        if (onTap) {
            onTap(card->play());
        }
    };
    card->onLongPress = [this, card] {
        if (onLongPress) {
            onLongPress(card->play());
        }
    };
    card->onSecondaryTap = [this, card](QPoint global) {
        if (onSecondaryTap) {
            onSecondaryTap(card->play(), global);
        }
    };
    // Runs last, so the hook sees the card with its play, mode and selection in place.
    if (onCardBound) {
        onCardBound(card);
    }
}

void PlaybookGrid::layoutCards()
{
    const int columns = columnCount();
    const int cell = cellSize();
    const int stride = cell + m_rowSpacing;
    const int top = verticalScrollBar()->value();
    const qsizetype rows = (playCount() + columns - 1) / columns;
    // One row beyond each edge, so that a small scroll shows cards that are ready.
    const qsizetype firstRow = std::max<qsizetype>(0, (top - kGridPadding) / stride - 1);
    // With a stride of 120, a padding of 16, a scroll value of 616 and a height of 480, the first
    // row is 600 / 120 - 1 = 4 and the last 1080 / 120 + 1 = 10, if there are that many.
    const qsizetype lastRow =
        std::min<qsizetype>(rows - 1, (top + viewport()->height() - kGridPadding) / stride + 1);
    const qsizetype first = firstRow * columns;
    // Rows 4 to 10 in 3 columns cover indexes 12 to 32, cut off at the last play. With no plays
    // this is -1 and the loop below does nothing.
    const qsizetype last = std::min<qsizetype>(playCount() - 1, (lastRow + 1) * columns - 1);

    // Retiring comes before filling, so the cards just freed can serve the rows coming into view
    // in the same pass.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            m_spare.append(it.value());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype index = first; index <= last && rows > 0; ++index) {
        PlaybookPlayCard* card = m_cards.value(index, nullptr);
        if (card == nullptr) {
            card = takeCard();
            bindCard(card, index);
            m_cards.insert(index, card);
        }
        // Kept cards are placed again too, since the cell size or row spacing may have changed.
        card->setGeometry(cellRect(index));
        if (!card->isVisible()) {
            card->show();
        }
    }
    // Newly bound cards may lack a picture. A timer already running will reach them, as it goes
    // through the cards bound at the time it fires.
    if (!m_cards.isEmpty() && !m_prepareTimer.isActive()) {
        m_prepareTimer.start();
    }
}
