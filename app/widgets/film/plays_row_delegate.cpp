/*
 * Draws the headers and plays of a list straight from the model's roles and turns mouse releases
 * on plays into signals. The kind role splits the two cases: a header gets one line of text and no
 * click of its own, a play gets the icon, title, time, chips and perhaps a menu button. Painting
 * and hit testing both take the button's place from menuRect(), so the two must keep using it to
 * agree. The row's state lives in the model; the delegate keeps just the menu flag and two
 * ready-made pixmaps.
 */
#include "plays_row_delegate.h"

#include <app/controllers/film/plays_list_model.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPlaysRowIconSize = 24;
constexpr int kPlaysRowTextLeft = 56;
constexpr int kPlaysChipHeight = 18;
constexpr int kPlaysChipPadding = 6;
constexpr int kPlaysChipGap = 4;

// Draws one chip at `x` on the line whose top is `top`; answers where the next chip starts.
int drawPlaysChip(QPainter* painter, int x, int top, const QString& text, const QColor& fill, const QColor& border,
                  const QColor& textColor, int right)
{
    // Measured with the painter's current font, so the caller must set the chip font first. A text
    // 20 pixels wide gives a chip of 20 + 2 * 6 = 32, and the next chip starts 32 + 4 = 36 pixels
    // further on.
    const QFontMetrics metrics = painter->fontMetrics();
    const int width = metrics.horizontalAdvance(text) + 2 * kPlaysChipPadding;
    // No room left: x comes back unchanged, so the chips after this one are skipped in the same
    // way.
    if (x >= right) {
        return x;
    }
    painter->save();
    // A chip that starts before `right` but runs past it is cut there instead of being dropped;
    // restore() lifts the clip again.
    painter->setClipRect(QRect(x, top, right - x, kPlaysChipHeight));
    // The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF chip(x + 0.5, top + 0.5, width - 1, kPlaysChipHeight - 1);
    // An invalid colour means "none": callers pass QColor() to get a chip without a border or
    // without a fill.
    painter->setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    painter->setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
    painter->drawRoundedRect(chip, kPlaysChipHeight / 2.0, kPlaysChipHeight / 2.0);
    painter->setPen(textColor);
    painter->drawText(QRect(x, top, width, kPlaysChipHeight), Qt::AlignCenter, text);
    painter->restore();
    return x + width + kPlaysChipGap;
}

} // namespace

PlaysRowDelegate::PlaysRowDelegate(bool showsMenu, QObject* parent)
    : QStyledItemDelegate(parent), m_showsMenu(showsMenu)
{
    const QColor onSurface = AppTheme::dark().colors.onSurface;
    // Both icons are rendered once here with the dark theme's colours and reused by each paint.
    m_playIcon = MaterialIcons::pixmap(u"play_circle_outline"_s, AppTheme::withOpacity(onSurface, 0.8), kPlaysRowIconSize);
    m_menuIcon = MaterialIcons::pixmap(u"more_vert"_s, AppTheme::withOpacity(onSurface, 0.7), 20);
}

QSize PlaysRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool header = index.data(PlaysListModel::KindRole).toString() == u"header"_s;
    // The height depends on the kind alone, so no text has to be measured to lay out the list.
    return {option.rect.width(), header ? kHeaderHeight : kRowHeight};
}

QRect PlaysRowDelegate::menuRect(const QRect& itemRect)
{
    // QRect::right() is left + width - 1. For an item at 0,0 of 400 x 64 the button is at x = 399
    // - 40 - 4 = 355 and y = (64 - 40) / 2 = 12.
    return {itemRect.right() - kMenuWidth - 4, itemRect.top() + (itemRect.height() - kMenuWidth) / 2, kMenuWidth,
            kMenuWidth};
}

void PlaysRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ColorScheme& colors = AppTheme::dark().colors;
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    if (index.data(PlaysListModel::KindRole).toString() == u"header"_s) {
        font.setPixelSize(13);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(colors.primary);
        // The top inset of 12 leaves 24 of the 36 pixels, so the centred text sits low, nearer the
        // plays it heads.
        const QRect text = rect.adjusted(16, 12, -16, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(rect, AppTheme::withOpacity(colors.onSurface, 0.06));
    }
    painter->drawPixmap(rect.left() + 16, rect.top() + (rect.height() - kPlaysRowIconSize) / 2, m_playIcon);
    // Right limit for the title, time and chips. In an item 400 wide at x = 0 it is 399 - 48 = 351
    // with the menu, 4 pixels short of the button, and 399 - 16 = 383 without it.
    const int right = rect.right() - (m_showsMenu ? kMenuWidth + 8 : 16);
    font.setPixelSize(15);
    painter->setFont(font);
    painter->setPen(colors.onSurface);
    const QRect title(rect.left() + kPlaysRowTextLeft, rect.top() + 8, right - rect.left() - kPlaysRowTextLeft, 22);
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, title.width()));

    font.setPixelSize(12);
    painter->setFont(font);
    const int lineTop = rect.top() + 36;
    painter->setPen(AppTheme::withOpacity(colors.onSurface, 0.65));
    const QString time = index.data(PlaysListModel::TimeRole).toString();
    int x = rect.left() + kPlaysRowTextLeft;
    painter->drawText(QRect(x, lineTop, right - x, kPlaysChipHeight), Qt::AlignLeft | Qt::AlignVCenter, time);
    // From here x is a running position: each chip drawn returns the start of the next. The time
    // is measured before the font shrinks to the chips' 11 pixels.
    x += painter->fontMetrics().horizontalAdvance(time) + 10;
    font.setPixelSize(11);
    painter->setFont(font);
    const QString side = index.data(PlaysListModel::SideChipRole).toString();
    if (!side.isEmpty()) {
        x = drawPlaysChip(painter, x, lineTop, side, colors.primary, QColor(), colors.onPrimary, right);
    }
    const QColor outline = AppTheme::withOpacity(colors.onSurface, 0.35);
    const QColor chipText = AppTheme::withOpacity(colors.onSurface, 0.85);
    const QString down = index.data(PlaysListModel::DownChipRole).toString();
    if (!down.isEmpty()) {
        x = drawPlaysChip(painter, x, lineTop, down, QColor(), outline, chipText, right);
    }
    const QStringList tags = index.data(PlaysListModel::TagChipsRole).toStringList();
    for (const QString& tag : tags) {
        x = drawPlaysChip(painter, x, lineTop, tag, QColor(), outline, chipText, right);
    }
    if (m_showsMenu) {
        const QRect menu = menuRect(rect);
        painter->drawPixmap(menu.center() - QPoint(m_menuIcon.width() / 2, m_menuIcon.height() / 2), m_menuIcon);
    }
    painter->restore();
}

bool PlaysRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease
        && index.data(PlaysListModel::KindRole).toString() == u"row"_s) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The mouse position and option.rect are both in viewport coordinates, so they compare
            // directly.
            if (m_showsMenu && menuRect(option.rect).contains(mouse->position().toPoint())) {
                emit menuRequested(index.data(PlaysListModel::CutIdRole).toString(), option.rect);
            } else {
                emit rowActivated(index.data(PlaysListModel::VisibleIndexRole).toInt());
            }
            // The release is consumed here; other events, other buttons and releases on headers go
            // on to the base class.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
