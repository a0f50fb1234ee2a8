#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/film_video.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmAddPrompts;
class FilmGamesService;

namespace platform {
class Clock;
} // namespace platform

// The games tab's panel of game film that people outside the team uploaded through a link and
// that waits for a coach: the team's pending videos, live, newest first, each filed under a game
// (an existing one or a new one named after the film) or deleted after a question.
//
// Filing: "Filed under the game", or "Couldn't file it: " and the error (a game made for it
// stays). A failed read of the games shows "Couldn't load your games."; a failed deletion
// "Couldn't delete: " and the error. Every step after a wait goes on only while the panel is shown.
class PendingLinkUploadsController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QString teamId;
        QString mode;
        // Held together with what keeps it alive; filing and deleting hold it until they end, so
        // that closing the panel never frees the service under a waiting call.
        std::shared_ptr<FilmGamesService> games;
        // The season of a game made for a film; none: the system clock.
        const platform::Clock* clock = nullptr;
        std::function<bool()> isShown;
    };

    explicit PendingLinkUploadsController(Dependencies dependencies, QObject* parent = nullptr);
    ~PendingLinkUploadsController() override;

    void setPrompts(FilmAddPrompts* prompts) { m_prompts = prompts; }
    // Follows the pending list; once.
    void start();

    // None until the first list; an empty list and none both show nothing.
    const std::optional<QList<FilmVideo>>& films() const { return m_films; }
    std::optional<FilmVideo> film(const QString& videoId) const;

    QCoro::Task<void> assign(QString videoId);
    QCoro::Task<void> remove(QString videoId);

signals:
    void filmsChanged();

private:
    bool isShown() const;

    Dependencies m_dependencies;
    FilmAddPrompts* m_prompts = nullptr;
    FilmSubscription m_stream;
    std::optional<QList<FilmVideo>> m_films;
};
