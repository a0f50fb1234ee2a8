#include <app/controllers/film/playlist_player_controller.h>

#include <app/controllers/command.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/models/film/reel_list.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_playback_service.h>

#include <platform/log.h>

#include <QAction>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString reelTime(double seconds)
{
    return filmFmtDuration(std::chrono::microseconds(std::llround(std::max(0.0, seconds) * 1e6)));
}

} // namespace

PlaylistPlayerController::PlaylistPlayerController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    addCommand(u"previous"_s, u"Previous clip"_s, u"skip_previous"_s, [this] { load(m_index - 1); });
    addCommand(u"playPause"_s, u"Play"_s, u"play_arrow"_s, [this] { togglePlay(); });
    addCommand(u"next"_s, u"Next clip"_s, u"skip_next"_s, [this] { load(m_index + 1); });
    refreshCommands();
}

PlaylistPlayerController::~PlaylistPlayerController()
{
    dispose();
}

bool PlaylistPlayerController::isShown() const
{
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void PlaylistPlayerController::start()
{
    if (m_started || m_dependencies.clips.isEmpty()) {
        return;
    }
    m_started = true;
    const int last = static_cast<int>(m_dependencies.clips.size()) - 1;
    load(std::clamp(m_dependencies.startIndex, 0, last));
}

void PlaylistPlayerController::dispose()
{
    m_disposed = true;
    ++m_generation;
    releasePlayer();
}

void PlaylistPlayerController::releasePlayer()
{
    if (m_player) {
        // Often inside the player's own tick: it goes once that notice has returned.
        m_player->disconnect(this);
        m_player->pause();
        m_player.release()->deleteLater();
    }
}

void PlaylistPlayerController::load(int i)
{
    if (m_disposed || i < 0 || i >= m_dependencies.clips.size()) {
        return;
    }
    releasePlayer();
    const int generation = ++m_generation;
    m_index = i;
    m_error.clear();
    m_advanced = false;
    m_reloaded = false;
    m_token.clear();
    emitState();
    const CloudClip& clip = m_dependencies.clips.at(i);
    if (!clip.muxPlaybackId || clip.muxPlaybackId->isEmpty()) {
        if (i + 1 < m_dependencies.clips.size()) {
            load(i + 1);
        } else {
            m_error = QString::fromUtf16(kNothingPlayable);
            emitState();
        }
        return;
    }
    detach(loadTask(i, generation, 0.0, m_dependencies.servicesOwner), QString::fromUtf16(kLoadFailed) + u" "_s);
}

QCoro::Task<void> PlaylistPlayerController::loadTask(int i, int generation, double resumeAt,
                                                     std::shared_ptr<void> /*services*/)
{
    QPointer<PlaylistPlayerController> self(this);
    const CloudClip clip = m_dependencies.clips.at(i);
    FilmPlaybackService* playback = m_dependencies.playback;
    const platform::VideoPlayerFactory makePlayer = m_dependencies.makePlayer;
    std::unique_ptr<platform::VideoPlayer> player;
    QString token;
    QString failure;
    try {
        if (playback == nullptr || !makePlayer) {
            throw std::runtime_error("no video player");
        }
        const QString teamId = clip.teamId;
        const std::optional<QString> gameId = clip.gameId;
        const std::optional<QString> clipId = clip.id;
        QCoro::Task<QString> asking = playback->getPlaybackToken(teamId, std::nullopt, gameId, clipId);
        token = co_await std::move(asking);
        if (!self || !isShown() || generation != m_generation) {
            co_return;
        }
        const QUrl address(playback->playbackUrl(*clip.muxPlaybackId, token));
        player = makePlayer();
        ++m_made;
        platform::VideoPlayer* opening = player.get();
        const bool opened = co_await opening->open(address);
        if (!opened) {
            failure = opening->errorText();
        }
    } catch (const std::exception& error) {
        failure = cloud_error_text::loggable(error);
    }
    // A superseded or closed load releases its player with this frame.
    if (!self || !isShown() || generation != m_generation) {
        co_return;
    }
    if (!failure.isEmpty() || !player) {
        platform::logLine(u"[ReelPlayer] loading a clip failed: "_s + failure);
        if (!token.isEmpty() && playback != nullptr) {
            playback->forgetPlaybackToken(token);
        }
        m_error = QString::fromUtf16(kLoadFailed);
        emitState();
        co_return;
    }
    m_token = token;
    m_player = std::move(player);
    connect(m_player.get(), &platform::VideoPlayer::tick, this, &PlaylistPlayerController::onTick);
    if (resumeAt > 0.0) {
        QCoro::Task<bool> seeking = m_player->seek(resumeAt);
        detach(std::move(seeking), QString::fromUtf16(kLoadFailed) + u" "_s);
    }
    m_player->play();
    emitState();
}

void PlaylistPlayerController::onTick()
{
    platform::VideoPlayer* player = m_player.get();
    if (player == nullptr) {
        return;
    }
    if (player->hasError()) {
        const double at = player->position();
        platform::logLine(u"[ReelPlayer] a clip stopped playing: "_s + player->errorText());
        releasePlayer();
        if (m_dependencies.playback != nullptr && !m_token.isEmpty()) {
            m_dependencies.playback->forgetPlaybackToken(m_token);
        }
        if (!m_reloaded) {
            // An expired token: once more with a new one, at the same place.
            m_reloaded = true;
            const int generation = ++m_generation;
            emitState();
            detach(loadTask(m_index, generation, at, m_dependencies.servicesOwner),
                   QString::fromUtf16(kLoadFailed) + u" "_s);
        } else {
            m_error = QString::fromUtf16(kLoadFailed);
            emitState();
        }
        return;
    }
    const double duration = player->duration();
    const bool ended = player->isAtEnd() ||
                       (duration > 0.0 && !player->isPlaying() && player->position() >= duration - kEndSlackSec);
    if (!m_advanced && ended) {
        m_advanced = true;
        if (m_index + 1 < m_dependencies.clips.size()) {
            load(m_index + 1);
            return;
        }
        // After the last clip playback stays where it ended.
    }
    emitState();
    emit positionChanged();
}

void PlaylistPlayerController::togglePlay()
{
    if (!m_player) {
        return;
    }
    if (m_player->isPlaying()) {
        m_player->pause();
    } else {
        m_player->play();
    }
    emitState();
}

QString PlaylistPlayerController::caption() const
{
    if (m_dependencies.clips.isEmpty() || m_index < 0 || m_index >= m_dependencies.clips.size()) {
        return QString();
    }
    return reelPlayerCaption(m_index, static_cast<int>(m_dependencies.clips.size()), m_dependencies.clips.at(m_index));
}

QString PlaylistPlayerController::timeText() const
{
    if (!m_player) {
        return QString();
    }
    return reelTime(m_player->position()) + u" / "_s + reelTime(m_player->duration());
}

void PlaylistPlayerController::refreshCommands()
{
    command(u"previous"_s)->setEnabled(m_index >= 1);
    command(u"next"_s)->setEnabled(m_index + 1 < m_dependencies.clips.size());
    QAction* playPause = command(u"playPause"_s);
    playPause->setEnabled(m_player != nullptr);
    const bool playing = isPlaying();
    playPause->setText(playing ? u"Pause"_s : u"Play"_s);
    setCommandIconName(playPause, playing ? u"pause"_s : u"play_arrow"_s);
}

void PlaylistPlayerController::emitState()
{
    refreshCommands();
    emit stateChanged();
}
