/*
 * Passes each question on to a ready-made dialog, menu or picker helper over one screen, and the
 * caller awaits the answer.
 */
#include "game_film_screen_prompts.h"

#include <app/widgets/command_binding.h>
#include <app/widgets/film/play_link_sheet.h>

GameFilmScreenPrompts::GameFilmScreenPrompts(QWidget* screen, AnchorFor anchorFor)
    : m_confirmations(screen), m_screen(screen), m_anchorFor(std::move(anchorFor))
{
}

QCoro::Task<bool> GameFilmScreenPrompts::confirm(ConfirmPrompt prompt)
{
    return m_confirmations.confirm(std::move(prompt));
}

QCoro::Task<QAction*> GameFilmScreenPrompts::chooseCommand(CommandMenuPrompt prompt)
{
    // Looked up before the prompt is moved into the call below; an empty std::function would throw
    // if it were called.
    QPointer<QWidget> anchor = m_anchorFor ? m_anchorFor(prompt) : nullptr;
    co_return co_await chooseFromMenu(m_screen, std::move(prompt), anchor, {});
}

QCoro::Task<std::optional<QString>> GameFilmScreenPrompts::choosePlay(PlayLinkPrompt prompt)
{
    return choosePlayToLink(m_screen, std::move(prompt));
}
