/*
 * Paints a tag's pill widened by a check box, while clicks and keys are left to KitButton. The
 * chip does not tick itself: its owner calls setTagChecked(), which repaints only on a real
 * change.
 */
#include "tag_check_chip.h"

#include <app/render/tag_fg_color.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/tag_pill.h>

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCheckChipIcon = 16;
constexpr int kCheckChipGap = 4;

} // namespace

TagCheckChip::TagCheckChip(PlayTag tag, bool checked, QWidget* parent)
    : KitButton(parent), m_tag(std::move(tag)), m_checked(checked)
{
    setObjectName(u"tagCheck_"_s + m_tag.name);
    setAccessibleName(m_tag.name);
    setAccessibleDescription(checked ? u"checked"_s : u"not checked"_s);
}

void TagCheckChip::setTagChecked(bool checked)
{
    if (checked != m_checked) {
        m_checked = checked;
        update();
    }
}

QSize TagCheckChip::sizeHint() const
{
    const QSize pill = TagPill::pillSize(m_tag.name);
    // Adds 16 + 4 = 20 to the pill's width for the box and its gap; the height is at least 24,
    // leaving 4 pixels above and below the box.
    return {pill.width() + kCheckChipIcon + kCheckChipGap, std::max(pill.height(), kCheckChipIcon + 8)};
}

void TagCheckChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(displayColor(m_tag.color));
    painter.drawRoundedRect(chip, 12, 12);
    const QColor foreground = tagFgColor(m_tag.color);
    const double iconTop = (height() - kCheckChipIcon) / 2.0;
    MaterialIcons::paint(&painter, QRectF(8, iconTop, kCheckChipIcon, kCheckChipIcon),
                         m_checked ? u"check_box"_s : u"check_box_outline_blank"_s, foreground);
    painter.setFont(TagPill::pillFont());
    painter.setPen(foreground);
    // The name starts at 8 + 16 + 4 = 28 and stops 10 before the right edge. At the hinted width
    // that leaves it the pill's width less 18.
    const QRectF text = chip.adjusted(8 + kCheckChipIcon + kCheckChipGap, 0, -10, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_tag.name);
    kit_paint::paintFocusRing(painter, this, chip, 12);
}
