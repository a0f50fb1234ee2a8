/*
 * Paints the cards of a film grid and keeps the painted covers, so that a repeated paint only
 * draws a ready pixmap. paint() splits the cell into cover and text, asks the controller for the
 * cover by game id and draws what paintedCover() or paintedPlaceholder() returns. Both build a
 * pixmap for the device's pixel ratio on a miss and keep it in mutable members, since painting is
 * const. A changed size or ratio, or for a cover a changed image, makes the pixmap anew.
 */
#include "game_card_delegate.h"

#include <app/controllers/film/film_games_model.h>
#include <app/controllers/film/film_room_controller.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>
#include <QPainterPath>

GameCardDelegate::GameCardDelegate(FilmRoomController* controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller)
{
}

QSize GameCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_cellSize;
}

void GameCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = AppTheme::of(option.widget);
    // Half the gap comes off each side, so neighbouring cards stand a full kCardGap apart: the
    // default cell of 332 by 252 leaves a card of 320 by 240.
    const QRectF card = QRectF(option.rect).adjusted(kCardGap / 2.0, kCardGap / 2.0, -kCardGap / 2.0, -kCardGap / 2.0);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(FilmGamesModel::SubtitleRole).toString();
    const QString gameId = index.data(FilmGamesModel::IdRole).toString();

    QFont titleFont = option.font;
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(12);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = subtitle.isEmpty() ? 0 : QFontMetrics(subtitleFont).height() + 2;
    const qreal textHeight = 6 + titleHeight + subtitleHeight;
    // The text takes its height first and the cover gets the rest: with a title 18 high and a
    // subtitle 14 high, 6 + 18 + 16 = 40 leaves 200 of a card 240 high. A card too low for its
    // text gets a cover of height 0, not a negative one.
    const QRectF coverRect(card.left(), card.top(), card.width(), qMax(0.0, card.height() - textHeight));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath coverPath;
    coverPath.addRoundedRect(coverRect, kCoverRadius, kCoverRadius);
    const FilmRoomController::Cover* cover = nullptr;
    // The controller is held by a QPointer, so a delegate that outlives it still paints, with
    // placeholders.
    if (m_controller) {
        cover = &m_controller->cover(gameId);
    }
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize coverSize = coverRect.size().toSize();
    if (coverSize.width() > 0 && coverSize.height() > 0) {
        const bool hasImage =
            cover != nullptr && cover->state == FilmRoomController::Cover::State::image && !cover->image.isNull();
        painter->drawPixmap(coverRect.topLeft(), hasImage ? paintedCover(gameId, cover->image, coverSize, ratio)
                                                          : paintedPlaceholder(coverSize, ratio));
    }

    // The focus ring wins over the hover tint, and shows only while the view itself has the
    // keyboard focus.
    if (option.state & QStyle::State_HasFocus && option.widget != nullptr && option.widget->hasFocus()) {
        kit_paint::drawFocusRing(*painter, coverRect, kCoverRadius, theme.colors.primary);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillPath(coverPath, AppTheme::withOpacity(Qt::white, 0.06));
    }

    const QRectF titleRect(card.left(), coverRect.bottom() + 6, card.width(), titleHeight);
    painter->setFont(titleFont);
    painter->setPen(theme.colors.onSurface);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, int(titleRect.width())));
    if (!subtitle.isEmpty()) {
        const QRectF subtitleRect(card.left(), titleRect.bottom() + 2, card.width(), subtitleHeight - 2);
        painter->setFont(subtitleFont);
        painter->setPen(AppTheme::withOpacity(theme.colors.onSurface, 0.6));
        painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, int(subtitleRect.width())));
    }
    painter->restore();
}

QPixmap GameCardDelegate::paintedCover(const QString& gameId, const QImage& image, const QSize& size, qreal ratio) const
{
    if (const PaintedCover* cached = m_covers.object(gameId)) {
        // The entry is found by game, yet used only if image, size and ratio still match;
        // otherwise the insert below replaces it.
        if (cached->imageKey == image.cacheKey() && cached->size == size
            && qFuzzyCompare(cached->pixmap.devicePixelRatio(), ratio)) {
            return cached->pixmap;
        }
    }
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the pixmap before
        // that is copied into the cache.
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF area(QPointF(0, 0), QSizeF(size));
        QPainterPath path;
        path.addRoundedRect(area, kCoverRadius, kCoverRadius);
        painter.setClipPath(path);
        // The image across the card's width, cut to the cover's height around its middle.
        const QSizeF imageSize = image.size();
        // The larger ratio fills the area both ways: 1600 by 900 on 320 by 200 gives max(0.2,
        // 0.222), drawn about 356 by 200, and the clip cuts 18 from each side.
        const qreal scale = qMax(area.width() / imageSize.width(), area.height() / imageSize.height());
        const QSizeF drawn = imageSize * scale;
        painter.drawImage(QRectF(area.center().x() - drawn.width() / 2, area.center().y() - drawn.height() / 2,
                                 drawn.width(), drawn.height()),
                          image);
    }
    const qsizetype bytes = qsizetype(pixmap.width()) * pixmap.height() * 4;
    // QCache owns the entry and deletes it at once when its cost exceeds the limit, so the local
    // pixmap is returned and not the entry's. A 320 by 200 cover at ratio 2 costs 640 * 400 * 4 =
    // 1,024,000 bytes.
    m_covers.insert(gameId, new PaintedCover{image.cacheKey(), size, pixmap}, qMax<qsizetype>(1, bytes));
    return pixmap;
}

// Keeps one placeholder, for the last size and ratio asked for; a request for another replaces it.
QPixmap GameCardDelegate::paintedPlaceholder(const QSize& size, qreal ratio) const
{
    if (m_placeholder.size == size && !m_placeholder.pixmap.isNull()
        && qFuzzyCompare(m_placeholder.pixmap.devicePixelRatio(), ratio)) {
        return m_placeholder.pixmap;
    }
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(QPointF(0, 0), QSizeF(size));
        QPainterPath path;
        path.addRoundedRect(area, kCoverRadius, kCoverRadius);
        painter.fillPath(path, QColor::fromRgba(kPlaceholderColor));
        const QRectF icon(area.center().x() - kPlaceholderIconSize / 2.0, area.center().y() - kPlaceholderIconSize / 2.0,
                          kPlaceholderIconSize, kPlaceholderIconSize);
        MaterialIcons::paint(&painter, icon, QStringLiteral("movie"), AppTheme::withOpacity(Qt::white, 0.6));
    }
    m_placeholder = PaintedCover{0, size, pixmap};
    return pixmap;
}
