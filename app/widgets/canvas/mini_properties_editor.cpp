/*
 * Builds a single header row whose dots and cross act directly on the provider, and shows it only
 * while a play is open and its multi-selection is mixed. No selection is kept here: refresh counts
 * the selected elements anew each time it shows the card.
 */
#include "mini_properties_editor.h"

#include <app/models/play_colors.h>
#include <app/providers/play_provider.h>
#include <app/render/mini_editor_placement.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/color_dot.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QList<QRgb>& MiniPropertiesEditor::palette()
{
    return play_colors::playerEditorPalette();
}

MiniPropertiesEditor::MiniPropertiesEditor(PlayProvider& provider, QWidget* parent) : MiniEditorCard(provider, parent)
{
    setObjectName(u"MiniPropertiesEditor"_s);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    addIcon(header, u"edit"_s, AppTheme::of(this).colors.primary);
    m_title = addTitle(header);
    m_dots = addColorDots(header, palette());
    m_close = addCloseButton(header);
    cardLayout()->addLayout(header);

    for (ColorDot* dot : m_dots) {
        // The dot is asked for its colour at the click, and fromRgba is used because it keeps the
        // alpha that a plain QColor(QRgb) would drop.
        connect(dot, &QAbstractButton::clicked, this, [this, dot] { this->provider().updateSelectedWidgetsColor(QColor::fromRgba(dot->color())); });
    }
    connect(m_close, &QAbstractButton::clicked, this, [this] { this->provider().clearMultiSelection(); });
}

QString MiniPropertiesEditor::titleFor(const PlayProvider& provider)
{
    // Two players, one route and one text give "4 items".
    const qsizetype count = provider.multiSelectedPlayerIds().size() + provider.multiSelectedRouteIds().size()
                            + provider.multiSelectedTextIds().size() + provider.multiSelectedDefenseIds().size();
    return QString::number(count) + u" items"_s;
}

QString MiniPropertiesEditor::title() const
{
    return m_title->text();
}

void MiniPropertiesEditor::refresh(QSizeF surface, int)
{
    if (!provider().currentPlay() || !provider().hasMixedSelection()) {
        hide();
        return;
    }
    // Set before the card is placed, so that it appears with the new title.
    m_title->setText(titleFor(provider()));
    showAtBottom(surface, MiniEditorPlacement::kBottomMaxWidth);
}
