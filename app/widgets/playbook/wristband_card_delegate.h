#pragma once

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

class PlayThumbnailRenderer;
class PrintPickerModel;

// Paints a card of the wristband print picker (PrintPickerModel) in its grid cell, inset by half
// the gap on every side: the play's thumbnail above its name (one line, elided) and, when the play
// has tags, the pill of its first tag at the name's right. A selected card has a 2 px border in the
// primary colour (1 px light grey otherwise) and a round badge with its print number at its top
// right; a locked card is painted at 40 % opacity. Thumbnails come from the renderer: until one is
// drawn, the empty field box stands in. The content key of each row's play (a walk over the whole
// play) is kept from one paint to the next for the model given to setModel.
class WristbandCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kPadding = 4;
    static constexpr int kBadge = 18;
    static constexpr qreal kLockedOpacity = 0.4;
    static constexpr double kCardRadius = 6.0;
    // Light grey 400.
    static constexpr QRgb kIdleBorder = 0xFFBDBDBD;

    WristbandCardDelegate(PlayThumbnailRenderer* renderer, QObject* parent = nullptr);

    // Set by the grid whenever its width changes: the cell is the card with the gap around it.
    void setCellSize(const QSize& size) { m_cellSize = size; }
    // The model whose rows' content keys are kept until their play changes (the view's model).
    void setModel(const PrintPickerModel* model);
    // The card inside a cell.
    static QRect cardRect(const QRect& cell);
    // Where the card's thumbnail lies inside the card.
    static QRect thumbnailRect(const QRect& card, bool tagged);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // ThumbnailPainter::contentKey of the play of `row`.
    size_t contentKeyAt(const PrintPickerModel& model, int row) const;

    PlayThumbnailRenderer* m_renderer = nullptr;
    QSize m_cellSize;
    QPointer<const PrintPickerModel> m_model;
    // By row, for m_model.
    mutable QHash<int, size_t> m_contentKeys;
};
