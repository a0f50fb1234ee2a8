#include <app/controllers/film/local_take_player_controller.h>

#include <app/models/film/film_fmt_duration.h>
#include <app/services/film_take_recorder.h>

#include <platform/log.h>

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString localTakeFailure(const QString& why)
{
    return u"Couldn't play the local take ("_s + why + u")."_s;
}

QString localTakeTime(double seconds)
{
    return filmFmtDuration(std::chrono::microseconds(std::llround(std::max(0.0, seconds) * 1'000'000.0)));
}

} // namespace

LocalTakePlayerController::LocalTakePlayerController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
}

LocalTakePlayerController::~LocalTakePlayerController()
{
    dispose();
}

bool LocalTakePlayerController::isShown() const
{
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void LocalTakePlayerController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    detach(open(), u"Couldn't play the local take: "_s);
}

QCoro::Task<void> LocalTakePlayerController::open()
{
    QPointer<LocalTakePlayerController> self(this);
    const QString path = m_dependencies.path;
    if (!QFileInfo(path).isFile()) {
        m_error = localTakeFailure(u"the file is missing: "_s + path);
        emitState();
        co_return;
    }
    const FilmTakeRecorder recorder(m_dependencies.makePlayer);
    FilmTakeRecorder::FilePlayer made = recorder.filePlayer(path);
    if (!made.player) {
        m_error = localTakeFailure(u"no video player"_s);
        emitState();
        co_return;
    }
    // The frame owns the player until it is kept, so closing meanwhile releases it here.
    std::unique_ptr<platform::VideoPlayer> player = std::move(made.player);
    platform::VideoPlayer* opening = player.get();
    const QUrl address = made.address;
    const bool opened = co_await opening->open(address);
    if (!self || !isShown()) {
        co_return;
    }
    if (!opened) {
        platform::logLine(u"[LocalTakePlayer] opening the take failed: "_s + opening->errorText());
        m_error = localTakeFailure(opening->errorText());
        emitState();
        co_return;
    }
    m_player = std::move(player);
    connect(m_player.get(), &platform::VideoPlayer::tick, this, &LocalTakePlayerController::emitState);
    m_player->setLooping(false);
    m_player->play();
    emitState();
}

bool LocalTakePlayerController::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

int LocalTakePlayerController::sliderMaximum() const
{
    const double duration = m_player ? m_player->duration() : 0.0;
    return std::max(1, static_cast<int>(std::lround(duration * 1000.0)));
}

int LocalTakePlayerController::sliderValue() const
{
    if (!m_player || m_player->duration() <= 0.0) {
        return 0;
    }
    return std::clamp(static_cast<int>(std::lround(m_player->position() * 1000.0)), 0, sliderMaximum());
}

QString LocalTakePlayerController::timeText() const
{
    const double position = m_player ? m_player->position() : 0.0;
    const double duration = m_player ? m_player->duration() : 0.0;
    return localTakeTime(position) + u" / "_s + localTakeTime(duration);
}

double LocalTakePlayerController::aspect() const
{
    const QSize size = m_player ? m_player->videoSize() : QSize();
    return size.width() > 0 && size.height() > 0 ? static_cast<double>(size.width()) / size.height() : 16.0 / 9.0;
}

void LocalTakePlayerController::togglePlay()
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

void LocalTakePlayerController::seekMs(int milliseconds)
{
    if (!m_player) {
        return;
    }
    detach(m_player->seek(std::clamp(milliseconds, 0, sliderMaximum()) / 1000.0), u"Couldn't seek: "_s);
}

void LocalTakePlayerController::emitState()
{
    const bool playing = !m_disposed && isPlaying();
    if (playing != m_reportedPlaying) {
        m_reportedPlaying = playing;
        if (m_dependencies.onPlayingChanged) {
            m_dependencies.onPlayingChanged(playing);
        }
    }
    if (!m_disposed) {
        emit stateChanged();
    }
}

void LocalTakePlayerController::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player.reset();
    }
    emitState();
}
