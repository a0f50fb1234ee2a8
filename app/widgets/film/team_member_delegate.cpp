/*
 * Draws a roster row straight from the model's roles. paint() works inwards from both ends, the
 * avatar at the left and the menu button, if the member has one, at the right, and gives the text
 * what remains. menuButtonRect() is shared with TeamMembersView, which tests clicks against it, so
 * a change there moves the drawn button and the clickable one together. Scaled photos are kept
 * between paints.
 */
#include "team_member_delegate.h"

#include <app/controllers/film/team_members_model.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

TeamMemberDelegate::TeamMemberDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect TeamMemberDelegate::menuButtonRect(const QRect& rowRect)
{
    // QRect's right() and center() count whole pixels inside the rectangle, hence the + 1: a
    // 64-pixel row at y = 0 has its centre at 31, so the button starts at 31 - 20 + 1 = 12 and
    // leaves 12 pixels above and below.
    return QRect(rowRect.right() - 8 - kMenuButtonSize, rowRect.center().y() - kMenuButtonSize / 2 + 1,
                 kMenuButtonSize, kMenuButtonSize);
}

QSize TeamMemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // 320 stands in while the view has given no width yet.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight);
}

QPixmap TeamMemberDelegate::avatarOf(const QImage& image, qreal devicePixelRatio) const
{
    // Copies of one image share this key and a changed image gets a new one, so a replaced photo
    // is never served from the old entry.
    const qint64 key = image.cacheKey();
    auto it = m_avatars.constFind(key);
    if (it != m_avatars.constEnd()) {
        return *it;
    }
    // Scaled in device pixels to stay sharp: at ratio 2 the side is 80. The shorter edge is
    // fitted, so a 300 x 200 photo becomes 120 x 80 and covers the whole circle.
    const int side = qRound(kAvatarSize * devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Keeps the cache bounded: once it holds more than 512 photos it is emptied, and those still
    // on screen are scaled again when next painted.
    if (m_avatars.size() > 512) {
        m_avatars.clear();
    }
    m_avatars.insert(key, pixmap);
    return pixmap;
}

void TeamMemberDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = AppTheme::of(qobject_cast<const QWidget*>(option.widget));
    const QRect row = option.rect;
    // The view uses one painter for all rows, so the clip, pen and font set here must not leak
    // into the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect avatar(row.left() + 16, row.center().y() - kAvatarSize / 2 + 1, kAvatarSize, kAvatarSize);
    const QImage photo = index.data(Qt::DecorationRole).value<QImage>();
    if (!photo.isNull()) {
        QPainterPath circle;
        circle.addEllipse(avatar);
        painter->setClipPath(circle);
        const QPixmap pixmap = avatarOf(photo, painter->device()->devicePixelRatioF());
        // The size in logical pixels, 60 x 40 for the 120 x 80 example at ratio 2; centred, it
        // overhangs 10 pixels on each side, which the circle cuts off.
        const QSizeF drawn = pixmap.deviceIndependentSize();
        painter->drawPixmap(QPointF(avatar.center().x() + 0.5 - drawn.width() / 2, avatar.center().y() + 0.5 - drawn.height() / 2),
                            pixmap);
        // The name, role and button lie outside the circle and would vanish if the clip stayed on.
        painter->setClipping(false);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.colors.surfaceContainerHighest);
        painter->drawEllipse(avatar);
        QFont initialsFont = theme.text.titleMedium;
        painter->setFont(initialsFont);
        painter->setPen(theme.colors.onSurface);
        painter->drawText(avatar, Qt::AlignCenter, index.data(TeamMembersModel::InitialsRole).toString());
    }

    const bool hasMenu = index.data(TeamMembersModel::HasMenuRole).toBool();
    // right() is the avatar's last pixel, so + 17 leaves a gap of 16.
    const int textLeft = avatar.right() + 17;
    const int textRight = hasMenu ? menuButtonRect(row).left() - 8 : row.right() - 16;
    const QFont nameFont = theme.text.bodyLarge;
    const QFont roleFont = theme.text.bodyMedium;
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics roleMetrics(roleFont);
    // Both lines and the 2 pixels between them are centred in the row as one block.
    const int textHeight = nameMetrics.height() + 2 + roleMetrics.height();
    const int top = row.center().y() - textHeight / 2 + 1;
    // In a very narrow row the ends can cross; the width then is 0, not negative.
    const int width = qMax(0, textRight - textLeft);
    painter->setFont(nameFont);
    painter->setPen(theme.colors.onSurface);
    painter->drawText(QRect(textLeft, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->setFont(roleFont);
    painter->setPen(theme.colors.onSurfaceVariant);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + 2, width, roleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      roleMetrics.elidedText(index.data(TeamMembersModel::RoleLabelRole).toString(), Qt::ElideRight, width));

    if (hasMenu) {
        const bool enabled = option.state.testFlag(QStyle::State_Enabled)
                             && index.data(TeamMembersModel::MenuEnabledRole).toBool();
        const QColor iconColor = enabled ? theme.colors.onSurfaceVariant
                                     : AppTheme::withOpacity(theme.colors.onSurfaceVariant, 0.38);
        const QRect button = menuButtonRect(row);
        // The icon fills the inner 24 of the button's 40 pixels; the margin around it still
        // belongs to the clickable area.
        MaterialIcons::paint(painter, QRectF(button).adjusted(8, 8, -8, -8), u"more_vert"_s, iconColor);
    }
    painter->restore();
}
