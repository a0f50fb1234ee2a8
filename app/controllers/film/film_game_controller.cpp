/*
 * Holds the state of one game's clips screen: the clips from a live stream, the chosen unit
 * filters and whether the member may edit. Stream deliveries, the membership read and filter
 * changes update that state and emit stateChanged. The list, the body to show and the play-all
 * start are computed from it on request, so they can't drift apart.
 */
#include "film_game_controller.h"

#include <app/models/film/clip_list.h>
#include <app/models/film/team_member.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_clips_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <exception>

using namespace Qt::StringLiterals;

FilmGameController::FilmGameController(Dependencies dependencies, Game game, QString teamId, QObject* parent)
    : ScreenController(parent), m_clips(dependencies.clips), m_game(std::move(game)), m_teamId(std::move(teamId))
{
    if (m_clips != nullptr) {
        m_subscription = m_clips->cloudClipsForGame(
            m_teamId, m_game.id, this,
            [this](const QList<CloudClip>& clips) {
                m_all = clips;
                // A delivery after an error clears the failure, so the list comes back.
                m_failed = false;
                emit stateChanged();
            },
            [this](const FilmServiceException& error) {
                platform::logLine(u"[FilmGame] clips stream failed: "_s + cloud_error_text::loggable(error));
                m_failed = true;
                emit stateChanged();
            });
    }
    if (dependencies.teams != nullptr) {
        readMembership(QPointer<FilmGameController>(this), dependencies.teams, m_teamId);
    }
}

FilmGameController::~FilmGameController() = default;

// Works through the QPointer, since the controller may be gone when the answer arrives. A failed
// read or no membership counts as no editing rights.
QCoro::Task<void> FilmGameController::readMembership(QPointer<FilmGameController> self, TeamService* teams,
                                                     QString teamId)
{
    bool editor = false;
    try {
        const std::optional<TeamMember> member = co_await teams->myMember(teamId);
        editor = member && member->canEdit();
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmGame] membership read failed: "_s + cloud_error_text::loggable(error));
    }
    if (self && editor != self->m_editor) {
        self->m_editor = editor;
        emit self->stateChanged();
    }
}

FilmGameController::Body FilmGameController::body() const
{
    // Failure comes first: clips delivered earlier are kept but not shown while it lasts.
    if (m_failed) {
        return Body::failed;
    }
    if (!m_all) {
        return Body::loading;
    }
    return listed().isEmpty() ? Body::empty : Body::list;
}

QList<CloudClip> FilmGameController::listed() const
{
    return clipsOfUnits(m_all.value_or(QList<CloudClip>()), m_units);
}

QString FilmGameController::emptyText() const
{
    return gameClipsEmptyText(!m_units.isEmpty());
}

void FilmGameController::toggleUnit(const QString& code)
{
    // remove returns false when the code wasn't in the set, so one call both tests and switches it
    // off.
    if (!m_units.remove(code)) {
        m_units.insert(code);
    }
    emit stateChanged();
}

std::optional<int> FilmGameController::playAllStart() const
{
    return firstReadyClip(listed());
}

void FilmGameController::playAll()
{
    if (const std::optional<int> start = playAllStart()) {
        // The start index counts within the filtered list, so that same list has to go with it.
        emit playerRequested(listed(), *start);
    }
}

void FilmGameController::openClip(int index)
{
    const QList<CloudClip> clips = listed();
    // The index refers to the filtered list; one out of range or a clip that isn't ready is
    // ignored.
    if (index >= 0 && index < clips.size() && clips.at(index).isReady()) {
        emit playerRequested(clips, index);
    }
}
