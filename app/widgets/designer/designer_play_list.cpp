/*
 * Paints a scrolling column of play tiles onto one viewport and turns clicks into signals.
 * takeRows() copies the model's plays into m_plays, drops the miniatures of plays that left and
 * resets the scroll range, while a data change copies just the touched rows. paintEvent() finds
 * the tiles in view from the scroll value and takes their pixmaps from miniatureFor(), which draws
 * them on first need and caches them by play id. tileRect(), indexAt(), the scroll range and the
 * paint loop share one stride, tile height plus gap, and must change together.
 */
#include "designer_play_list.h"

#include <app/controllers/designer/designer_play_list_model.h>
#include <app/render/thumbnail_painter.h>
#include <app/theme/app_theme.h>
#include <app/widgets/play_thumbnail.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPlayListTopPadding = 8;
constexpr int kPlayNameGap = 4;
constexpr double kTileCornerRadius = 4.0;
constexpr double kCurrentBorderWidth = 2.0;

} // namespace

DesignerPlayList::DesignerPlayList(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("designerPlayList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_nameFont = AppTheme::of(this).text.bodySmall;
    m_nameFont.setPixelSize(10);
    verticalScrollBar()->setSingleStep(24);
}

void DesignerPlayList::setModel(DesignerPlayListModel* model)
{
    // A model destroyed earlier reads as null through the QPointer. A live one must be cut off
    // first, or its signals would go on refilling this list.
    if (m_model != nullptr) {
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    if (model != nullptr) {
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
            connect(model, signal, this, [this] { takeRows(); });
        }
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { takeRows(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { takeRows(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { takeRows(); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) { onRowsChanged(topLeft.row(), bottomRight.row()); });
    }
    takeRows();
}

const std::optional<QString>& DesignerPlayList::currentPlayId() const
{
    // The caller gets a reference, so the empty value has to outlive the call.
    static const std::optional<QString> none;
    return m_model != nullptr ? m_model->currentId() : none;
}

void DesignerPlayList::takeRows()
{
    m_plays = m_model != nullptr ? m_model->items() : QList<Play>();
    // Miniatures of plays no longer listed go; the others stay until their content changes.
    QHash<QString, Miniature> kept;
    for (const Play& play : std::as_const(m_plays)) {
        const auto found = m_miniatures.constFind(play.id);
        if (found != m_miniatures.cend()) {
            kept.insert(play.id, *found);
        }
    }
    m_miniatures = std::move(kept);
    updateScrollRange();
    viewport()->update();
}

void DesignerPlayList::onRowsChanged(int first, int last)
{
    // Rows are clamped to the copy held here. The cached miniature is left alone: the repaint
    // compares content keys and redraws it if they differ.
    for (int row = std::max(0, first); row <= last && row < m_plays.size(); ++row) {
        m_plays[row] = m_model->at(row);
        viewport()->update(tileRect(row));
    }
}

int DesignerPlayList::tileWidth() const
{
    // Measured as if the scroll bar were shown, so that showing it never changes the tiles' height
    // (which could show and hide it again and again).
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // A list 236 wide with no frame and a 16-wide scroll bar gives 236 - 16 - 16 = 204, and a
    // thumbnail height of 204 / 1.3, rounded to 157. The floor of 1 keeps a very narrow list from
    // getting empty tiles.
    return std::max(1, width() - frameWidth() * 2 - scrollBar - 2 * kSideMargin);
}

int DesignerPlayList::thumbnailHeight() const
{
    return static_cast<int>(std::lround(tileWidth() / kThumbnailAspect));
}

int DesignerPlayList::nameHeight() const
{
    return QFontMetrics(m_nameFont).height();
}

int DesignerPlayList::tileHeight() const
{
    return thumbnailHeight() + kPlayNameGap + nameHeight();
}

QRect DesignerPlayList::tileRect(int index) const
{
    // With a tile height of 173 the stride is 181, so tile 2 at scroll 100 starts at 8 + 362 - 100
    // = 270.
    const int top = kPlayListTopPadding + index * (tileHeight() + kTileGap) - verticalScrollBar()->value();
    return QRect(kSideMargin, top, tileWidth(), tileHeight());
}

std::optional<int> DesignerPlayList::indexAt(QPoint viewportPoint) const
{
    const int y = viewportPoint.y() + verticalScrollBar()->value() - kPlayListTopPadding;
    // A negative y must be turned away before the division, which truncates toward zero and would
    // count the top padding as tile 0.
    if (y < 0 || viewportPoint.x() < kSideMargin || viewportPoint.x() >= kSideMargin + tileWidth()) {
        return std::nullopt;
    }
    const int stride = tileHeight() + kTileGap;
    const int index = y / stride;
    // With stride 181 and tile height 173, y = 357 gives index 1 with remainder 176, which lies in
    // the gap below that tile.
    if (index >= m_plays.size() || y - index * stride >= tileHeight()) {
        return std::nullopt;
    }
    return index;
}

void DesignerPlayList::updateScrollRange()
{
    const int count = static_cast<int>(m_plays.size());
    // The gap counted after the last tile stays free at the bottom. Ten tiles of stride 181 make
    // 1818, so a viewport 600 high scrolls from 0 to 1218.
    const int content = count == 0 ? 0 : kPlayListTopPadding + count * (tileHeight() + kTileGap);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content - viewport()->height()));
}

const QPixmap& DesignerPlayList::miniatureFor(const Play& play, QSize size)
{
    const size_t key = ThumbnailPainter::contentKey(play);
    // Indexing adds an empty entry for a new id, and its null pixmap forces the first drawing. The
    // returned reference points into the hash, so use it before asking for another play, whose
    // insertion may move the entries.
    Miniature& miniature = m_miniatures[play.id];
    const qreal ratio = devicePixelRatioF();
    // Sizes are compared in device pixels, so a move to a screen with another scale redraws too.
    // At ratio 1.5, 204 x 157 becomes 306 x 236.
    const QSize pixels = size * ratio;
    if (miniature.pixmap.isNull() || miniature.contentKey != key || miniature.pixmap.size() != pixels) {
        QPixmap pixmap(pixels);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        PlayThumbnail::paintThumbnail(painter, QRectF(QPointF(0, 0), QSizeF(size)), play, FieldMode::defaultMode,
                                      kTileCornerRadius);
        painter.end();
        miniature.pixmap = std::move(pixmap);
        miniature.contentKey = key;
        ++m_thumbnailsDrawn;
    }
    return miniature.pixmap;
}

void DesignerPlayList::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (m_plays.isEmpty()) {
        return;
    }
    const AppTheme& theme = AppTheme::of(this);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int stride = tileHeight() + kTileGap;
    const int scroll = verticalScrollBar()->value();
    // At scroll 400 with stride 181 and a viewport 600 high, first is 392 / 181 = 2 and last is
    // 992 / 181 = 5, capped by the number of plays.
    const int first = std::max(0, (scroll - kPlayListTopPadding) / stride);
    const int last = std::min(static_cast<int>(m_plays.size()) - 1,
                              (scroll + viewport()->height() - kPlayListTopPadding) / stride);
    const QSize thumbnailSize(tileWidth(), thumbnailHeight());
    painter.setFont(m_nameFont);
    for (int i = first; i <= last; ++i) {
        const Play& play = m_plays.at(i);
        const QRect tile = tileRect(i);
        // An empty optional equals no id, so without an open play no tile is marked.
        const bool current = currentPlayId() == play.id;
        painter.drawPixmap(tile.topLeft(), miniatureFor(play, thumbnailSize));
        const QRect nameBox(tile.left(), tile.top() + thumbnailSize.height() + kPlayNameGap, tile.width(), nameHeight());
        painter.setPen(current ? theme.colors.primary : theme.colors.onSurface);
        const QString name = QFontMetrics(m_nameFont).elidedText(play.name, Qt::ElideRight, nameBox.width());
        painter.drawText(nameBox, Qt::AlignHCenter | Qt::AlignVCenter, name);
        if (current) {
            const qreal half = kCurrentBorderWidth / 2.0;
            painter.setPen(QPen(theme.colors.primary, kCurrentBorderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(tile).adjusted(half, half, -half, -half), kTileCornerRadius, kTileCornerRadius);
        }
    }
}

void DesignerPlayList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void DesignerPlayList::mousePressEvent(QMouseEvent* event)
{
    const std::optional<int> index = indexAt(event->position().toPoint());
    if (!index) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A copy, because a slot may change the model and make takeRows() replace m_plays while the
    // signal is still being delivered.
    const Play play = m_plays.at(*index);
    if (event->button() == Qt::LeftButton) {
        emit playActivated(play);
    } else if (event->button() == Qt::RightButton) {
        emit contextMenuRequested(play, viewport()->mapTo(window(), event->position().toPoint()));
    }
    event->accept();
}

void DesignerPlayList::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}
