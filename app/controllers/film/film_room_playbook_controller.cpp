#include "film_room_playbook_controller.h"

#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/models/film/clip_list.h>
#include <app/models/film/game.h>
#include <app/models/film/playbook_clips.h>
#include <app/models/playbook_library.h>
#include <app/providers/mode_playbook.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_clips_service.h>
#include <app/services/stream_first_value.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

FilmRoomPlaybookController::FilmRoomPlaybookController(Dependencies dependencies, QString mode, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)), m_mode(std::move(mode)),
      m_plays(new PlaybookPlaysModel(this))
{
    if (m_dependencies.library) {
        connect(m_dependencies.library, &ModePlaybook::changed, this, &FilmRoomPlaybookController::refreshPlays);
    }
    refreshPlays();
    if (m_dependencies.clips == nullptr || m_dependencies.games == nullptr || m_dependencies.teams == nullptr) {
        m_setup = Setup::failed;
    } else {
        runSetup(QPointer<FilmRoomPlaybookController>(this), m_dependencies, m_mode);
    }
}

FilmRoomPlaybookController::~FilmRoomPlaybookController() = default;

QCoro::Task<void> FilmRoomPlaybookController::runSetup(QPointer<FilmRoomPlaybookController> self,
                                                       Dependencies dependencies, QString mode)
{
    QHash<QString, QList<CloudClip>> byPlay;
    try {
        const QString teamId = co_await dependencies.teams->activeTeamId();
        const QList<CloudClip> clips = co_await dependencies.clips->filterClips(teamId);
        const QList<Game> games = co_await readGamesOnce(dependencies.games, teamId, mode);
        QSet<QString> gameIds;
        gameIds.reserve(games.size());
        for (const Game& game : games) {
            gameIds.insert(game.id);
        }
        byPlay = playbook_clips::groupByPlay(clips, gameIds);
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmRoomPlaybook] setup failed: "_s + cloud_error_text::loggable(error));
        if (self) {
            self->m_setup = Setup::failed;
            emit self->stateChanged();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    self->m_clipsByPlay = std::move(byPlay);
    self->m_setup = Setup::ready;
    emit self->countsChanged();
    emit self->stateChanged();
}

void FilmRoomPlaybookController::refreshPlays()
{
    const QList<Play> plays = m_dependencies.library ? m_dependencies.library->plays() : QList<Play>();
    m_plays->setItems(playbook_library::filterPlays(plays, {}, std::nullopt, m_search.trimmed(), {}));
    emit stateChanged();
}

bool FilmRoomPlaybookController::showsNoPlays() const
{
    return m_plays->rowCount() == 0;
}

void FilmRoomPlaybookController::setSearchText(const QString& text)
{
    if (text == m_search) {
        return;
    }
    m_search = text;
    refreshPlays();
}

QString FilmRoomPlaybookController::setupText() const
{
    return m_setup == Setup::failed ? QString::fromUtf16(playbook_clips::kSetupFailed) : QString();
}

QString FilmRoomPlaybookController::badgeText(const QString& playId) const
{
    const qsizetype count = m_clipsByPlay.value(playId).size();
    return count > 0 ? clipCountText(count) : QString();
}

void FilmRoomPlaybookController::openPlay(const Play& play)
{
    emit playClipsRequested(play, m_clipsByPlay.value(play.id), m_mode);
}
