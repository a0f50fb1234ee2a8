#pragma once

#include <app/controllers/detached_task.h>
#include <app/models/film/cut_watch_summary.h>
#include <app/models/film/film_annotation.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_video.h>
#include <app/models/film/game.h>
#include <app/models/film/list_update.h>
#include <app/services/film_subscription.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FilmCutsService;
class FilmDrawingsService;
class FilmGamesService;
class FilmTapesService;
class FilmWatchService;
class TeamService;

// What the game film screen follows and reads once: the viewer's membership (then, for an editor,
// the cuts' watch summaries and the team's system tags made sure of; for a player, the team's
// published tapes), the game's film, its cuts and the team's tag labels, the drawings, and the
// game as stored. Each value goes to the sink; a read that fails is logged ("[GameFilm] …") and
// changes nothing. A service that is null is not followed (tests feed the sink themselves).
//
// Every flow holds the services it waits on until it ends, and goes on after a wait only while
// the screen is shown; cancel() ends every subscription.
class GameFilmStreams : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<FilmGamesService> games;
        std::shared_ptr<FilmCutsService> cuts;
        std::shared_ptr<FilmDrawingsService> drawings;
        std::shared_ptr<FilmTapesService> tapes;
        std::shared_ptr<FilmWatchService> watch;
        std::shared_ptr<TeamService> teams;
    };
    struct Sink {
        std::function<void(bool editor)> memberLoaded;
        std::function<void(const QList<FilmVideo>&)> videosChanged;
        std::function<void()> videosFailed;
        std::function<void(const ListUpdate<FilmCut>&)> cutsUpdated;
        // The cuts stream ended on a database failure.
        std::function<void()> cutsEnded;
        std::function<void(const QHash<QString, QString>&)> tagsChanged;
        std::function<void(const QList<FilmAnnotation>&)> annotationsChanged;
        std::function<void(const QMap<QString, CutWatchSummary>&)> watchSummariesChanged;
        std::function<void(const QList<FilmTape>&)> publishedTapesChanged;
        std::function<void(const Game&)> gameRead;
    };

    GameFilmStreams(QString teamId, QString gameId, Services services, Sink sink, std::function<bool()> isShown,
                    TaskFailureHandler onFailure, QObject* parent = nullptr);

    // Reads the membership and the game, and subscribes to the film, cuts, tags and drawings.
    void start();
    void cancel();

private:
    QCoro::Task<void> loadMember(Services held);
    QCoro::Task<void> loadGame(Services held);

    QString m_teamId;
    QString m_gameId;
    Services m_services;
    Sink m_sink;
    std::function<bool()> m_isShown;
    TaskFailureHandler m_onFailure;
    FilmSubscription m_videosSub;
    FilmSubscription m_cutsSub;
    FilmSubscription m_annotationsSub;
    FilmSubscription m_tagsSub;
    FilmSubscription m_summariesSub;
    FilmSubscription m_tapesSub;
};
