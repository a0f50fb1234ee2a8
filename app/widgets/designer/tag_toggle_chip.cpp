#include "tag_toggle_chip.h"

#include <app/render/tag_fg_color.h>
#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/tag_pill.h>

#include <QPainter>

using namespace Qt::StringLiterals;

TagToggleChip::TagToggleChip(PlayTag tag, bool applied, QWidget* parent) : KitButton(parent), m_tag(std::move(tag)), m_applied(applied)
{
    setText(m_tag.name);
    setAccessibleName(m_tag.name);
    setAccessibleDescription(applied ? u"applied"_s : QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TagToggleChip::setApplied(bool applied)
{
    if (applied != m_applied) {
        m_applied = applied;
        update();
    }
}

QSize TagToggleChip::sizeHint() const
{
    return TagPill::pillSize(m_tag.name);
}

void TagToggleChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect());
    // The ring is in the theme's text colour on surfaces, so that it stands out from the dialog
    // around the chip whatever the tag's colour (the chip's own text colour is white on most fills,
    // and would melt into a light dialog).
    const AppTheme& theme = AppTheme::of(this);
    TagPill::paintPill(painter, chip, m_tag, m_applied ? kAppliedBorder : 0.0, theme.colors.onSurface);
    const double radius = std::min(12.0, chip.height() / 2.0);
    const double layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), false);
    if (layer > 0.0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::withOpacity(tagFgColor(m_tag.color), layer));
        painter.drawRoundedRect(chip, radius, radius);
    }
    kit_paint::paintFocusRing(painter, this, chip.adjusted(-1, -1, 1, 1), radius);
}
