/*
 * Runs one game creation at a time from the form's texts: create() raises busy, awaits the service
 * and hands back the new id.
 */
#include "add_game_form_controller.h"

#include <app/services/cloud_error_text.h>
#include <app/services/film_games_service.h>

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

AddGameFormController::AddGameFormController(FilmGamesService& games, QString teamId, QString mode,
                                             QString opponentText, QString seasonText, QObject* parent)
    : ScreenController(parent), opponent(std::move(opponentText)), season(std::move(seasonText)), m_games(games),
      m_teamId(std::move(teamId)), m_mode(std::move(mode))
{
}

void AddGameFormController::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        emit busyChanged(busy);
    }
}

QCoro::Task<std::optional<QString>> AddGameFormController::create()
{
    if (m_busy) {
        co_return std::nullopt;
    }
    QPointer<AddGameFormController> self(this);
    setBusy(true);
    // Taken before the wait, so the request keeps the texts as they were and needs nothing of the
    // form, which may close meanwhile.
    FilmGamesService& games = m_games;
    const QString teamId = m_teamId;
    const QString mode = m_mode;
    const QString opponentText = opponent;
    const QString seasonText = season;
    const QString weekText = week;
    std::optional<QString> gameId;
    QString failure;
    try {
        gameId = co_await games.createGame(teamId, mode, opponentText, seasonText, weekText);
    } catch (const std::exception& error) {
        failure = cloud_error_text::messageOf(error);
    }
    // The id is still answered with the form gone, but members can't be touched.
    if (!self) {
        co_return gameId;
    }
    // Busy is cleared only on failure; after a success it stays on, so a second create() answers
    // none.
    if (!gameId) {
        setBusy(false);
        showMessage(u"Couldn't create the game: "_s + failure, ScreenMessage::kLongDurationMs);
    }
    co_return gameId;
}
