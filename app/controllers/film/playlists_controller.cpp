/*
 * Lists the reels of one team, keeps that list live from a stream, and creates or deletes reels
 * for users who may edit. The team is resolved first; only then does the single stream
 * subscription start, and its callbacks fill the list or mark it failed. The phase is worked out
 * from those flags on demand and stored nowhere. Creating and deleting never touch the list
 * themselves: they ask the user, call the service and leave the change to arrive through the
 * stream. Each coroutine checks after waiting on the resolver or a prompt that the controller
 * still exists and is not disposed.
 */
#include <app/controllers/film/playlists_controller.h>

#include <app/controllers/film/playlists_prompts.h>
#include <app/models/film/clip_list.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_clips_service.h>
#include <app/services/film_service_exception.h>

#include <platform/log.h>

#include <QAction>

#include <exception>

using namespace Qt::StringLiterals;

PlaylistsController::PlaylistsController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    QAction* newReel = addCommand(u"newReel"_s, u"New reel"_s, u"add"_s, [this] {
        // Checked again on trigger, because visibility alone only hides the command.
        if (canEdit()) {
            detach(createTask(), QString::fromUtf16(kCreateFailed));
        }
    });
    // Hidden until the role is known: canEdit() is false without a team, and resolve() refreshes
    // the command once it has one.
    newReel->setVisible(false);
}

PlaylistsController::~PlaylistsController()
{
    dispose();
}

void PlaylistsController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    detach(resolve(), QString::fromUtf16(kLoadFailed) + u" "_s);
}

void PlaylistsController::dispose()
{
    m_disposed = true;
    m_stream.cancel();
}

QCoro::Task<void> PlaylistsController::resolve()
{
    QPointer<PlaylistsController> self(this);
    // The copy lives in the coroutine frame, so the callable and what it captures outlast the
    // controller if the screen closes during the wait.
    const std::function<QCoro::Task<ResolvedTeam>()> resolveTeam = m_dependencies.resolveTeam;
    std::optional<ResolvedTeam> team;
    try {
        if (!resolveTeam) {
            throw std::runtime_error("no team service");
        }
        team = co_await resolveTeam();
    } catch (const std::exception& error) {
        platform::logLine(u"[Reels] resolving the team failed: "_s + cloud_error_text::loggable(error));
    }
    // self is tested first, since reading m_disposed on a destroyed controller would be invalid.
    if (!self || m_disposed) {
        co_return;
    }
    // A throwing resolver and a team without an id end the same way: failed phase, no
    // subscription.
    if (!team || team->teamId.isEmpty()) {
        m_failed = true;
        emit stateChanged();
        co_return;
    }
    m_team = team;
    refreshCommands();
    subscribe();
    emit stateChanged();
}

void PlaylistsController::subscribe()
{
    if (m_dependencies.reels == nullptr || !m_team) {
        return;
    }
    m_stream = m_dependencies.reels->playlistsStream(
        m_team->teamId, m_dependencies.mode, this,
        [this](const QList<Playlist>& reels) {
            // A delivery clears an earlier stream failure, so the list comes back without a
            // restart. m_received is what tells "still loading" from "no reels".
            m_failed = false;
            m_received = true;
            m_reels = reels;
            emit stateChanged();
        },
        [this](const FilmServiceException& error) {
            platform::logLine(u"[Reels] the reels stream failed: "_s + error.text());
            m_failed = true;
            emit stateChanged();
        });
}

PlaylistsController::Phase PlaylistsController::phase() const
{
    // The order decides: a failure hides even a list received earlier, and an empty list counts as
    // empty only after a first delivery.
    if (m_failed) {
        return Phase::failed;
    }
    if (!m_team) {
        return Phase::resolving;
    }
    if (!m_received) {
        return Phase::loading;
    }
    return m_reels.isEmpty() ? Phase::empty : Phase::list;
}

QString PlaylistsController::subtitle(const Playlist& reel)
{
    return clipCountText(reel.items.size());
}

void PlaylistsController::refreshCommands()
{
    command(u"newReel"_s)->setVisible(canEdit());
}

std::optional<Playlist> PlaylistsController::reel(const QString& playlistId) const
{
    for (const Playlist& reel : m_reels) {
        if (reel.id == playlistId) {
            return reel;
        }
    }
    return std::nullopt;
}

void PlaylistsController::openReel(const QString& playlistId)
{
    // Works on a copy of the reel, so a stream update during the signal cannot change what is
    // being opened.
    const std::optional<Playlist> found = reel(playlistId);
    if (found && m_team) {
        emit openRequested(m_team->teamId, *found, canEdit());
    }
}

void PlaylistsController::deleteReel(const QString& playlistId)
{
    const std::optional<Playlist> found = reel(playlistId);
    if (!found || !canEdit()) {
        return;
    }
    detach(deleteTask(*found), QString::fromUtf16(kDeleteFailed));
}

QCoro::Task<void> PlaylistsController::createTask()
{
    QPointer<PlaylistsController> self(this);
    if (m_prompts == nullptr || m_dependencies.reels == nullptr || !m_team) {
        co_return;
    }
    const std::optional<QString> name = co_await m_prompts->askReelName();
    // No name means the user cancelled, which ends the flow without an error.
    if (!self || m_disposed || !name) {
        co_return;
    }
    // The service and the arguments are copied into locals so that the call can finish after the
    // controller is gone.
    const std::shared_ptr<FilmClipsService> reels = m_dependencies.reels;
    const QString teamId = m_team->teamId;
    const QString mode = m_dependencies.mode;
    co_await reels->createPlaylist(teamId, *name, mode);
}

// Takes the reel by value: the coroutine outlives deleteReel(), whose local copy is gone by the
// time the user answers.
QCoro::Task<void> PlaylistsController::deleteTask(Playlist reel)
{
    QPointer<PlaylistsController> self(this);
    if (m_prompts == nullptr || m_dependencies.reels == nullptr || !m_team) {
        co_return;
    }
    ConfirmPrompt question;
    question.title = u"Delete reel?"_s;
    question.message = u"Delete \""_s + reel.name + u"\"? Its clips stay in their games."_s;
    question.actionText = u"Delete"_s;
    question.destructive = true;
    const bool confirmed = co_await m_prompts->confirm(question);
    if (!self || m_disposed || !confirmed) {
        co_return;
    }
    const std::shared_ptr<FilmClipsService> reels = m_dependencies.reels;
    const QString teamId = m_team->teamId;
    co_await reels->deletePlaylist(teamId, reel.id);
}
