#pragma once

#include <app/controllers/screen_controller.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class FilmGamesService;

// The new-game form without its widgets: the opponent (starting with a film's title, or empty),
// the week (empty) and the season (starting with the current year), and "Create game". Nothing is
// required: the service trims the texts and an empty opponent makes a game titled "Game".
//
// While a creation runs the form is busy (busyChanged). A failure clears busy, keeps the typed
// texts and shows "Couldn't create the game: " and the error for 8 s.
class AddGameFormController : public ScreenController {
    Q_OBJECT
public:
    AddGameFormController(FilmGamesService& games, QString teamId, QString mode, QString opponent, QString season,
                          QObject* parent = nullptr);

    QString opponent;
    QString week;
    QString season;

    bool isBusy() const { return m_busy; }

    // Creates the game from the texts as typed; answers its id, or none after a failure (or while
    // another creation runs).
    QCoro::Task<std::optional<QString>> create();

signals:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    FilmGamesService& m_games;
    QString m_teamId;
    QString m_mode;
    bool m_busy = false;
};
