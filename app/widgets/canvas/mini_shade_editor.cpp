/*
 * Offers three shade pills and a cross for the player whose id the provider holds for shading.
 * refresh looks that player up, marks the pill of its shade and places the card by its position. A
 * pill goes through choose, which writes the shade and then ends the shading; the cross ends it at
 * once.
 */
#include "mini_shade_editor.h"

#include <app/providers/play_provider.h>
#include <app/render/mini_editor_placement.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/canvas/mini_pill.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int kButtonTextPx = 12;
// The order must match texts in the constructor; refresh relies on it too when it pairs m_buttons
// with the shades by index.
constexpr std::array kShades{PlayerShade::left, PlayerShade::none, PlayerShade::right};

} // namespace

MiniShadeEditor::MiniShadeEditor(PlayProvider& provider, QWidget* parent) : MiniEditorCard(provider, parent)
{
    setObjectName(u"MiniShadeEditor"_s);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    const QStringList texts{u"Left"_s, u"None"_s, u"Right"_s};
    for (std::size_t i = 0; i < kShades.size(); ++i) {
        auto* button = new MiniPill(texts.at(static_cast<qsizetype>(i)), kButtonTextPx, card());
        // Equal stretch factors share the row's width among the three pills, while the cross gets
        // no stretch.
        row->addWidget(button, 1);
        m_buttons.append(button);
        connect(button, &QAbstractButton::clicked, this, [this, shade = kShades[i]] { choose(shade); });
    }
    m_close = addCloseButton(row);
    connect(m_close, &QAbstractButton::clicked, this, [this] { this->provider().clearShading(); });
    cardLayout()->addLayout(row);
}

std::optional<Player> MiniShadeEditor::shadedPlayer(const PlayProvider& provider)
{
    const std::optional<Play>& play = provider.currentPlay();
    const std::optional<QString>& id = provider.shadingPlayerId();
    if (!play || !id) {
        return std::nullopt;
    }
    for (const Player& player : play->players) {
        if (player.id == *id) {
            // Returned as a copy, so the caller's player does not depend on the play staying
            // unchanged.
            return player;
        }
    }
    // An id that names no player of the open play hides the editor, just as a missing id does.
    return std::nullopt;
}

void MiniShadeEditor::refresh(QSizeF surface, int)
{
    const std::optional<Player> player = shadedPlayer(provider());
    if (!player) {
        hide();
        return;
    }
    for (std::size_t i = 0; i < kShades.size(); ++i) {
        m_buttons.at(static_cast<qsizetype>(i))->setSelected(player->shade == kShades[i]);
    }
    showPlaced([position = player->position, surface](double height) { return MiniEditorPlacement::shadeEditor(position, surface, height); });
}

void MiniShadeEditor::choose(PlayerShade shade)
{
    PlayProvider& plays = provider();
    // Held as a copy, so the id stays the same while the provider carries out the update.
    if (const std::optional<QString> id = plays.shadingPlayerId()) {
        plays.updatePlayerShade(*id, shade);
    }
    plays.clearShading();
}
