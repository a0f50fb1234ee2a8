/*
 * Plays a list of clips one after another through a single playback session. start(), the previous
 * and next commands and the end of a clip all lead to load(), which releases the current clip,
 * moves the index and gives the session a new source. The session asks that source for an address,
 * and its signals come back as error text, state changes and the step to the next clip. After
 * dispose() load() does nothing.
 */
#include <app/controllers/film/playlist_player_controller.h>

#include <app/controllers/command.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/models/film/reel_list.h>
#include <app/services/film_playback_service.h>

#include <QAction>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The clip's stream address with a new playback token; the service stays alive until it ends. The
// address is made only while the player that asked is open (the backend under the service may be
// gone once it has closed).
QCoro::Task<FilmPlaybackSession::Address> reelClipAddress(std::shared_ptr<FilmPlaybackService> playback, CloudClip clip,
                                                          QPointer<const QObject> owner)
{
    // Thrown rather than returned as an empty address, so that a missing service reaches the
    // caller as a failure, like a failed token request.
    if (playback == nullptr) {
        throw std::runtime_error("no video player");
    }
    const QString token = co_await playback->getPlaybackToken(clip.teamId, std::nullopt, clip.gameId, clip.id);
    if (!owner) {
        throw std::runtime_error("the player has closed");
    }
    // The playback id is read without a check here; load() passes on only clips whose id is set
    // and not empty.
    co_return FilmPlaybackSession::Address{QUrl(playback->playbackUrl(*clip.muxPlaybackId, token)), token};
}

} // namespace

PlaylistPlayerController::PlaylistPlayerController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    // The index is read at the moment of the press, not when the command is made. A step outside
    // the list is ignored by load().
    addCommand(u"previous"_s, u"Previous clip"_s, u"skip_previous"_s, [this] { load(m_index - 1); });
    FilmPlaybackSession::Options options;
    options.makePlayer = m_dependencies.makePlayer;
    options.logTag = u"ReelPlayer"_s;
    options.endSlackSec = kEndSlackSec;
    options.commandOwner = this;
    options.onFailure = failureHandler();
    options.isShown = m_dependencies.isShown;
    m_session = new FilmPlaybackSession(std::move(options), this);
    addCommand(u"next"_s, u"Next clip"_s, u"skip_next"_s, [this] { load(m_index + 1); });
    // Only stores the text; listeners hear of it through the state signals connected below.
    connect(m_session, &FilmPlaybackSession::failed, this,
            [this] { m_error = QString::fromUtf16(kLoadFailed); });
    connect(m_session, &FilmPlaybackSession::stateChanged, this, &PlaylistPlayerController::emitState);
    connect(m_session, &FilmPlaybackSession::positionChanged, this, [this] {
        emitState();
        emit positionChanged();
    });
    connect(m_session, &FilmPlaybackSession::ended, this, &PlaylistPlayerController::onEnded);
    refreshCommands();
}

PlaylistPlayerController::~PlaylistPlayerController()
{
    dispose();
}

void PlaylistPlayerController::start()
{
    // An empty list returns before the clamp, whose upper bound would otherwise be -1, below its
    // lower bound. It also leaves m_started false.
    if (m_started || m_dependencies.clips.isEmpty()) {
        return;
    }
    m_started = true;
    const int last = static_cast<int>(m_dependencies.clips.size()) - 1;
    // With three clips a start index of 7 becomes 2, and -1 becomes 0.
    load(std::clamp(m_dependencies.startIndex, 0, last));
}

void PlaylistPlayerController::dispose()
{
    // Set before the session is disposed, so a signal it might still send cannot start another
    // clip through load().
    m_disposed = true;
    m_session->dispose();
}

platform::VideoPlayer* PlaylistPlayerController::player() const
{
    return m_session->player();
}

bool PlaylistPlayerController::isPlaying() const
{
    return m_session->isPlaying();
}

int PlaylistPlayerController::playersMade() const
{
    return m_session->playersMade();
}

void PlaylistPlayerController::load(int i)
{
    if (m_disposed || i < 0 || i >= m_dependencies.clips.size()) {
        return;
    }
    // Released before the new clip is looked at, so the previous one is let go even if the new one
    // cannot be played.
    m_session->release();
    m_index = i;
    m_error.clear();
    // Announces the new index with the old error cleared, before the address is known, so the
    // caption and commands change at once.
    emitState();
    const CloudClip& clip = m_dependencies.clips.at(i);
    // A clip without a playback id is passed over towards the end: if clip 1 of 0, 1, 2 has none,
    // "Next" from 0 lands on 2. Each step raises the index, so this stops at the last clip, which
    // sets the error if it has no id either.
    if (!clip.muxPlaybackId || clip.muxPlaybackId->isEmpty()) {
        if (i + 1 < m_dependencies.clips.size()) {
            load(i + 1);
        } else {
            m_error = QString::fromUtf16(kNothingPlayable);
            emitState();
        }
        return;
    }
    FilmPlaybackSession::Source source;
    // The session may call this long after load() has returned, so it captures copies: the service
    // shared, the clip by value although `clip` is a reference here, and the owner through a
    // guarded pointer.
    source.resolve = [playback = m_dependencies.playback, clip, owner = QPointer<const QObject>(this)] {
        return reelClipAddress(playback, clip, owner);
    };
    source.forgetToken = [playback = m_dependencies.playback](const QString& token) {
        if (playback != nullptr) {
            playback->forgetPlaybackToken(token);
        }
    };
    // An expired token: once more with a new one, at the same place.
    source.reloadOnce = true;
    m_session->load(std::move(source));
}

void PlaylistPlayerController::onEnded()
{
    // With three clips, the end of clip 1 starts clip 2, and the end of clip 2 starts nothing.
    if (m_index + 1 < m_dependencies.clips.size()) {
        load(m_index + 1);
    }
    // After the last clip playback stays where it ended.
}

void PlaylistPlayerController::togglePlay()
{
    m_session->togglePlay();
}

QString PlaylistPlayerController::caption() const
{
    // Guards the at() below, which needs an index inside the list.
    if (m_dependencies.clips.isEmpty() || m_index < 0 || m_index >= m_dependencies.clips.size()) {
        return QString();
    }
    return reelPlayerCaption(m_index, static_cast<int>(m_dependencies.clips.size()), m_dependencies.clips.at(m_index));
}

QString PlaylistPlayerController::timeText() const
{
    // Without a player there is no position or length to show, so the text is empty.
    if (player() == nullptr) {
        return QString();
    }
    return m_session->positionText() + u" / "_s + m_session->durationText();
}

void PlaylistPlayerController::refreshCommands()
{
    // With three clips, "Previous" is off at index 0 and "Next" is off at index 2.
    command(u"previous"_s)->setEnabled(m_index >= 1);
    command(u"next"_s)->setEnabled(m_index + 1 < m_dependencies.clips.size());
}

void PlaylistPlayerController::emitState()
{
    // Commands come first, so a listener that reads them on stateChanged() finds them matching the
    // index.
    refreshCommands();
    emit stateChanged();
}
