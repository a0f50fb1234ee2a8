#pragma once

#include <app/models/player.h>
#include <app/widgets/canvas/mini_editor_card.h>

#include <QList>

#include <optional>

class AppIconButton;
class MiniPill;

// The floating editor of one player's leverage shade: "Left", "None" and "Right" (the player's
// current shade marked) and a close cross, anchored at the player, at most 220 px wide, at every
// window width. It shows while `shadingPlayerId` names a player of the open play. A choice sets the
// shade and closes the editor; the cross only closes it.
class MiniShadeEditor : public MiniEditorCard {
    Q_OBJECT
public:
    MiniShadeEditor(PlayProvider& provider, QWidget* parent);

    void refresh(QSizeF surface, int windowWidth) override;

    // The player being shaded, when the editor shows.
    static std::optional<Player> shadedPlayer(const PlayProvider& provider);

    // Left, none, right.
    const QList<MiniPill*>& shadeButtons() const { return m_buttons; }
    AppIconButton* closeButton() const { return m_close; }

private:
    void choose(PlayerShade shade);

    QList<MiniPill*> m_buttons;
    AppIconButton* m_close = nullptr;
};
