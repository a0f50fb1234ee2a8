/*
 * Paints one selectable row of a list by hand: a hover and press layer, an icon, a title with an
 * optional subtitle, and a check mark when chosen. The title lives in the button's own text, while
 * the icon, subtitle and chosen flag are set once by the constructor. A changed choice therefore
 * needs a new row.
 */
#include "folder_choice_row.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSize = 24;
constexpr int kPaddingX = 12;
constexpr int kGap = 16;

} // namespace

FolderChoiceRow::FolderChoiceRow(const QString& iconName, const QString& title, const QString& subtitle, bool chosen, QWidget* parent)
    : KitButton(parent), m_iconName(iconName), m_subtitle(subtitle), m_chosen(chosen)
{
    setText(title);
    setAccessibleName(title);
    // The check mark is only painted, so the choice is also put into words for screen readers.
    setAccessibleDescription(chosen ? subtitle + u", chosen"_s : subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FolderChoiceRow::sizeHint() const
{
    // The height depends on whether there is a subtitle, and the Fixed vertical policy holds the
    // row to it.
    return {240, m_subtitle.isEmpty() ? 48 : 56};
}

void FolderChoiceRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    const QRectF row = QRectF(rect());
    const double layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), false);
    if (layer > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::withOpacity(c.onSurface, layer));
        painter.drawRoundedRect(row, 8, 8);
    }
    const QColor accent = m_chosen ? c.primary : c.onSurfaceVariant;
    const double iconTop = (height() - kIconSize) / 2.0;
    MaterialIcons::paint(&painter, QRectF(kPaddingX, iconTop, kIconSize, kIconSize), m_iconName, accent);

    const int textLeft = kPaddingX + kIconSize + kGap;
    // The title must end before the check mark. In a chosen row 240 wide the text starts at 12 +
    // 24 + 16 = 52 and 24 + 12 = 36 are kept at the end, leaving 152; an unchosen row keeps only
    // 12 and leaves 176.
    const int checkRoom = m_chosen ? kIconSize + kPaddingX : kPaddingX;
    // A very narrow row would give a negative width, so it stops at zero.
    const int textWidth = std::max(0, width() - textLeft - checkRoom);
    const QFont titleFont = theme.text.bodyLarge;
    const QFont subtitleFont = theme.text.bodySmall;
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = m_subtitle.isEmpty() ? 0 : QFontMetrics(subtitleFont).height();
    // Title and subtitle are centred as one block; without a subtitle its height counts as zero
    // and the title is centred alone.
    int y = (height() - titleHeight - subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(c.onSurface);
    painter.drawText(QRect(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, textWidth));
    if (!m_subtitle.isEmpty()) {
        y += titleHeight;
        painter.setFont(subtitleFont);
        painter.setPen(c.onSurfaceVariant);
        painter.drawText(QRect(textLeft, y, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_subtitle);
    }
    if (m_chosen) {
        MaterialIcons::paint(&painter, QRectF(width() - kPaddingX - kIconSize, iconTop, kIconSize, kIconSize), u"check"_s, c.primary);
    }
    // Painted last so that the ring lies over the hover layer and the contents.
    kit_paint::paintFocusRing(painter, this, row, 8);
}
