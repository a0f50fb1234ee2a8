#pragma once

#include <app/controllers/film/cut_play_links.h>
#include <app/controllers/screen_prompts.h>
#include <app/widgets/confirm_dialog_prompts.h>

#include <QPointer>
#include <QWidget>

#include <functional>

// The game film screen's questions: confirmations in dialogs over the screen, a cut's row menu
// under the row's menu button (or at the pointer), and the picker of the play a cut shows.
class GameFilmScreenPrompts final : public ScreenPrompts, public PlayLinkPrompts {
public:
    // The control a menu opens under (a row's menu button, by the prompt's anchorId); null: at the
    // prompt's pointer.
    using AnchorFor = std::function<QWidget*(const CommandMenuPrompt& prompt)>;

    GameFilmScreenPrompts(QWidget* screen, AnchorFor anchorFor);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<std::optional<QString>> choosePlay(PlayLinkPrompt prompt) override;

private:
    ConfirmDialogPrompts m_confirmations;
    QPointer<QWidget> m_screen;
    AnchorFor m_anchorFor;
};
