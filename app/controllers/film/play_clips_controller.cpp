/*
 * Holds the clips of one play and moves between loading, failed, empty and list. Clips come either
 * from the caller or from a read started in the constructor, and both ways meet in show(), which
 * sets the body and then starts a second read for the user's editing right. The two reads are
 * static coroutines that reach the controller only through a guarded pointer, so it may be
 * destroyed while they wait.
 */
#include "play_clips_controller.h"

#include <app/models/film/playbook_clips.h>
#include <app/models/film/team_member.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_clips_service.h>
#include <app/services/team_service.h>

#include <platform/log.h>

#include <exception>

using namespace Qt::StringLiterals;

PlayClipsController::PlayClipsController(Dependencies dependencies, Play play, std::optional<QList<CloudClip>> clips,
                                         QString mode, QObject* parent)
    : ScreenController(parent), m_dependencies(dependencies), m_play(std::move(play)), m_mode(std::move(mode))
{
    // An empty list handed in still counts as an answer: it gives the empty body, not a read.
    // Signals sent during construction come before the caller can connect, so the first state has
    // to be read from body().
    if (clips) {
        show(std::move(*clips));
    } else if (m_dependencies.clips == nullptr || m_dependencies.teams == nullptr) {
        m_body = Body::failed;
    } else {
        load(QPointer<PlayClipsController>(this), m_dependencies, m_play.id);
    }
}

PlayClipsController::~PlayClipsController() = default;

QString PlayClipsController::title() const
{
    return playbook_clips::playClipsTitle(m_play.name);
}

QString PlayClipsController::message() const
{
    switch (m_body) {
    case Body::failed:
        return QString::fromUtf16(playbook_clips::kLoadFailed);
    case Body::empty:
        return QString::fromUtf16(playbook_clips::kNoFilm) + u'\n' + QString::fromUtf16(playbook_clips::kNoFilmHint);
    case Body::loading:
    case Body::list:
        break;
    }
    return {};
}

// Everything needed after a wait is a parameter copied into the coroutine, so no member is touched
// until `self` has been tested. The services are plain pointers and must outlive the read.
QCoro::Task<void> PlayClipsController::load(QPointer<PlayClipsController> self, Dependencies dependencies,
                                            QString playId)
{
    QList<CloudClip> clips;
    try {
        const QString teamId = co_await dependencies.teams->activeTeamId();
        // Finding the team and reading the clips share one handler, so a failure of either gives
        // the same failed body.
        clips = co_await dependencies.clips->cloudClipsForPlay(teamId, playId);
    } catch (const std::exception& error) {
        platform::logLine(u"[PlayClips] load failed: "_s + cloud_error_text::loggable(error));
        if (self) {
            self->m_body = Body::failed;
            emit self->stateChanged();
        }
        co_return;
    }
    if (self) {
        self->show(std::move(clips));
    }
}

void PlayClipsController::show(QList<CloudClip> clips)
{
    m_clips = std::move(clips);
    m_body = m_clips.isEmpty() ? Body::empty : Body::list;
    emit stateChanged();
    // The right is read for the team of the first clip, which stands for the whole list. The list
    // is already announced by then, so it shows without waiting for this read.
    if (!m_clips.isEmpty() && m_dependencies.teams != nullptr) {
        readMembership(QPointer<PlayClipsController>(this), m_dependencies.teams, m_clips.first().teamId);
    }
}

QCoro::Task<void> PlayClipsController::readMembership(QPointer<PlayClipsController> self, TeamService* teams,
                                                      QString teamId)
{
    bool editor = false;
    try {
        const std::optional<TeamMember> member = co_await teams->myMember(teamId);
        editor = member && member->canEdit();
    } catch (const std::exception& error) {
        platform::logLine(u"[PlayClips] membership read failed: "_s + cloud_error_text::loggable(error));
    }
    // No member, or a failed read, leaves `editor` false. As m_editor starts false too, a second
    // stateChanged() follows only for someone who can edit.
    if (self && editor != self->m_editor) {
        self->m_editor = editor;
        emit self->stateChanged();
    }
}

void PlayClipsController::openClip(int index)
{
    if (index >= 0 && index < m_clips.size() && m_clips.at(index).isReady()) {
        // The whole list goes along, clips that are not ready included, so that `index` means the
        // same place for the receiver.
        emit playerRequested(m_clips, index);
    }
}
