/*
 * Fills a play list from the playbook and, separately, loads per-play clip counts that decide how
 * a tapped play is opened. The constructor builds the list first and then starts runSetup, which
 * stores team id, game ids and counts together; openPlay uses all three to choose between
 * answering at once and reading clips through openWithClips. Both coroutines are static, take
 * their inputs by value and reach the controller only through a QPointer checked before use, since
 * the controller may be destroyed while they wait.
 */
#include "film_room_playbook_controller.h"

#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/models/film/clip_list.h>
#include <app/models/film/game.h>
#include <app/models/film/game_clip_counts.h>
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
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

FilmRoomPlaybookController::FilmRoomPlaybookController(Dependencies dependencies, QString mode, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)), m_mode(std::move(mode)),
      m_plays(new PlaybookPlaysModel(this))
{
    if (m_dependencies.library) {
        connect(m_dependencies.library, &ModePlaybook::changed, this, &FilmRoomPlaybookController::refreshPlays);
    }
    refreshPlays();
    // This failure is settled inside the constructor, where no receiver can be connected yet, so
    // no signal is sent and the owner learns of it from setup().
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
    QString teamId;
    QSet<QString> gameIds;
    QHash<QString, qint64> byPlay;
    try {
        teamId = co_await dependencies.teams->activeTeamId();
        if (!self) {
            // The screen went while the team was resolved; the services it held may be gone too.
            co_return;
        }
        // Both reads start now and are awaited together; the first failure is the set-up's once
        // both have ended.
        QCoro::Task<QList<GameClipCounts>> countsRead = dependencies.clips->clipCountsByGame(teamId);
        QCoro::Task<QList<Game>> gamesRead = readGamesOnce(dependencies.games, teamId, mode);
        std::exception_ptr failure;
        QList<GameClipCounts> counts;
        QList<Game> games;
        try {
            counts = co_await std::move(countsRead);
        } catch (...) {
            // Stored instead of handled here, because co_await is not allowed inside a catch block
            // and the games read must still be awaited.
            failure = std::current_exception();
        }
        try {
            games = co_await std::move(gamesRead);
        } catch (...) {
            // When both reads fail, the counts' error is the one reported, even if the games read
            // failed sooner.
            if (!failure) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        gameIds.reserve(games.size());
        for (const Game& game : std::as_const(games)) {
            gameIds.insert(game.id);
        }
        byPlay = playbook_clips::countByPlay(counts, gameIds);
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmRoomPlaybook] setup failed: "_s + cloud_error_text::loggable(error));
        if (self) {
            self->m_setup = Setup::failed;
            emit self->stateChanged();
        }
        co_return;
    }
    // Checked again because the controller may have gone during the two reads.
    if (!self) {
        co_return;
    }
    // Everything is stored before the first signal, so a slot that calls badgeText or openPlay
    // already finds the ready state with matching ids and counts.
    self->m_teamId = teamId;
    self->m_gameIds = std::move(gameIds);
    self->m_countsByPlay = std::move(byPlay);
    self->m_setup = Setup::ready;
    emit self->countsChanged();
    emit self->stateChanged();
}

void FilmRoomPlaybookController::refreshPlays()
{
    const QList<Play> plays = m_dependencies.library ? m_dependencies.library->plays() : QList<Play>();
    // Only the filter sees the trimmed text; m_search keeps what was typed. Going from "slant" to
    // "slant " therefore refreshes, but with the same filter text.
    m_plays->setItems(playbook_library::filterPlays(plays, {}, std::nullopt, m_search.trimmed(), {}));
    emit stateChanged();
}

// True for an empty playbook as well as for a search that matches nothing.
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
    const qint64 count = clipCount(playId);
    return count > 0 ? clipCountText(count) : QString();
}

void FilmRoomPlaybookController::openPlay(const Play& play)
{
    if (m_opening) {
        return;
    }
    // While the set-up is loading or has failed the counts are empty, so each play takes this
    // immediate path and m_opening stays false.
    if (m_setup != Setup::ready || clipCount(play.id) == 0 || m_dependencies.clips == nullptr) {
        emit playClipsRequested(play, QList<CloudClip>(), m_mode);
        return;
    }
    // Set before the call, since the coroutine runs at once up to its first suspension and could
    // already have cleared the flag on return.
    m_opening = true;
    emit stateChanged();
    openWithClips(QPointer<FilmRoomPlaybookController>(this), m_dependencies.clips, m_teamId, m_gameIds, play, m_mode);
}

QCoro::Task<void> FilmRoomPlaybookController::openWithClips(QPointer<FilmRoomPlaybookController> self,
                                                            FilmClipsService* clips, QString teamId,
                                                            QSet<QString> gameIds, Play play, QString mode)
{
    std::optional<QList<CloudClip>> found;
    try {
        const QList<CloudClip> ofPlay = co_await clips->filterClipsOfPlay(teamId, play.id);
        // If the play's clips have disappeared since they were counted, value() yields an empty
        // list: found is then set but empty, unlike the unset result of a failed read.
        found = playbook_clips::groupByPlay(ofPlay, gameIds).value(play.id);
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmRoomPlaybook] reading a play's clips failed: "_s + cloud_error_text::loggable(error));
    }
    if (!self) {
        co_return;
    }
    // Cleared after success and failure alike, and before the signals, so that a slot may open
    // another play.
    self->m_opening = false;
    emit self->stateChanged();
    emit self->playClipsRequested(play, found, mode);
}
