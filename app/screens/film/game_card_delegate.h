#pragma once

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

class FilmRoomController;

// Paints a film room's game card in its grid cell: the cover filling the free height (corners of
// radius 12), the game's title in bold on one line and, when there is one, the small dimmed line
// of week and season. The cover is the controller's: the first paint of a card starts fetching it;
// until it is there, and when there is none, a grey box with a film icon stands in.
class GameCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardGap = 12;
    static constexpr int kCoverRadius = 12;
    static constexpr int kPlaceholderIconSize = 40;
    // Grey 800.
    static constexpr QRgb kPlaceholderColor = 0xFF424242;
    static constexpr qsizetype kPaintedCoverBytes = 48LL * 1024 * 1024;

    explicit GameCardDelegate(FilmRoomController* controller, QObject* parent = nullptr);

    // Set by the grid whenever its width changes.
    void setCellSize(const QSize& size) { m_cellSize = size; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The cover as painted: the image cut to the cover's size with its rounded corners, made once
    // per game, image and size, so that a scrolled frame only copies pixels.
    struct PaintedCover {
        qint64 imageKey = 0;
        QSize size;
        QPixmap pixmap;
    };
    QPixmap paintedCover(const QString& gameId, const QImage& image, const QSize& size, qreal ratio) const;
    QPixmap paintedPlaceholder(const QSize& size, qreal ratio) const;

    QPointer<FilmRoomController> m_controller;
    // At most kPaintedCoverBytes of painted covers; the least recently painted go first.
    mutable QCache<QString, PaintedCover> m_covers{kPaintedCoverBytes};
    mutable PaintedCover m_placeholder;
    QSize m_cellSize{332, 252};
};
