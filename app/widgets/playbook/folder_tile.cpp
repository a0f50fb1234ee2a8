/*
 * Paints one row of the folder list by hand: icon or check box on the left, name in the middle,
 * count on the right. The setters only store what they are given and schedule a repaint, and
 * paintEvent() works out the whole layout anew from the current size, theme and stored values. The
 * background tints go down first, the focus ring last.
 */
#include "folder_tile.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFolderTilePadding = 16;
constexpr int kFolderTileIconSize = 24;
constexpr int kFolderTileGap = 16;

} // namespace

FolderTile::FolderTile(const QString& groupId, const QString& name, QWidget* parent)
    : KitButton(parent), m_groupId(groupId), m_name(name)
{
    // An empty group id marks the tile that stands for all plays, which gets an object name of its
    // own.
    setObjectName(groupId.isEmpty() ? u"folderTileAll"_s : u"folderTile_"_s + groupId);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
}

void FolderTile::setName(const QString& name)
{
    // An unchanged name costs no repaint. A new one must also reach the accessible name, since the
    // painted text is invisible to screen readers.
    if (name == m_name) {
        return;
    }
    m_name = name;
    setAccessibleName(name);
    update();
}

// An invalid colour is allowed and means the theme's onSurfaceVariant, looked up at paint time so
// that it follows a theme change.
void FolderTile::setIcon(const QString& iconName, const QColor& color)
{
    m_iconName = iconName;
    m_iconColor = color;
    update();
}

void FolderTile::setCount(qsizetype count)
{
    m_count = QString::number(count);
    update();
}

void FolderTile::setSelectedFolder(bool selected)
{
    m_selected = selected;
    update();
}

void FolderTile::setEditMode(bool editMode, bool checked)
{
    m_editMode = editMode;
    m_checked = checked;
    update();
}

QSize FolderTile::sizeHint() const
{
    return {240, kTileHeight};
}

void FolderTile::paintEvent(QPaintEvent* /*event*/)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(4, 1, -4, -1);
    QPainterPath shape;
    shape.addRoundedRect(area, 8, 8);
    // The tile lies on the list's own background; only the shown folder and the pointer tint it.
    if (m_selected) {
        painter.fillPath(shape, AppTheme::withOpacity(theme.colors.primary, 0.10));
    }
    // This tint is translucent and lies over the selection's, so a selected tile under the pointer
    // shows both. Pressing deepens it from 0.06 to 0.10.
    if (underMouse() || isDown()) {
        painter.fillPath(shape, AppTheme::withOpacity(theme.colors.onSurface, isDown() ? 0.10 : 0.06));
    }

    const QRectF iconRect(kFolderTilePadding, (height() - kFolderTileIconSize) / 2.0, kFolderTileIconSize,
                          kFolderTileIconSize);
    // The check box takes the icon's own square, so the name does not shift when edit mode starts
    // or ends.
    if (showsCheckbox()) {
        MaterialIcons::paint(&painter, iconRect, m_checked ? u"check_box"_s : u"check_box_outline_blank"_s,
                             m_checked ? theme.colors.primary : theme.colors.onSurfaceVariant);
    } else {
        MaterialIcons::paint(&painter, iconRect, m_iconName, m_iconColor.isValid() ? m_iconColor : theme.colors.onSurfaceVariant);
    }

    // The count is measured before the name is laid out, because the name gets only the width that
    // the count leaves.
    QFont countFont = theme.text.bodyMedium;
    const QFontMetrics countMetrics(countFont);
    const int countWidth = countMetrics.horizontalAdvance(m_count);
    const QRect countRect(width() - kFolderTilePadding - countWidth, 0, countWidth, height());
    painter.setFont(countFont);
    painter.setPen(theme.colors.onSurfaceVariant);
    painter.drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, m_count);

    QFont nameFont = theme.text.bodyLarge;
    // Bold is set before the text is measured below; the wider letters would otherwise overrun the
    // elided width.
    nameFont.setBold(m_selected);
    painter.setFont(nameFont);
    painter.setPen(theme.colors.onSurface);
    const int nameLeft = kFolderTilePadding + kFolderTileIconSize + kFolderTileGap;
    // In a tile 240 wide with a count 16 wide, the count starts at 208 and the name at 56, which
    // leaves 208 - 8 - 56 = 144. In a very narrow tile the difference turns negative and is held
    // at 0.
    const QRect nameRect(nameLeft, 0, std::max(0, countRect.left() - 8 - nameLeft), height());
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, nameRect.width()));
    kit_paint::paintFocusRing(painter, this, area, 8);
}
