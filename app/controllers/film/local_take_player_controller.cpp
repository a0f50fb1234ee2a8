/*
 * Plays one recorded file through a FilmPlaybackSession and adds the error text, the time text and
 * bounded seeking. The constructor wires up the session without opening anything; start() checks
 * the file, makes the player and loads the source. The player passes through m_filePlayer, from
 * which the session's makePlayer callback takes it.
 */
#include <app/controllers/film/local_take_player_controller.h>

#include <app/controllers/film/film_playback_session.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/services/film_take_recorder.h>

#include <QFileInfo>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

QString localTakeFailure(const QString& why)
{
    return u"Couldn't play the local take ("_s + why + u")."_s;
}

} // namespace

LocalTakePlayerController::LocalTakePlayerController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    FilmPlaybackSession::Options options;
    options.logTag = u"LocalTakePlayer"_s;
    // The recording client's file player, once.
    options.makePlayer = [this] { return std::move(m_filePlayer); };
    options.commandOwner = this;
    options.onFailure = failureHandler();
    options.isShown = m_dependencies.isShown;
    m_session = new FilmPlaybackSession(std::move(options), this);
    connect(m_session, &FilmPlaybackSession::failed, this,
            [this](const QString& why) { m_error = localTakeFailure(why); });
    connect(m_session, &FilmPlaybackSession::stateChanged, this, &LocalTakePlayerController::stateChanged);
    connect(m_session, &FilmPlaybackSession::positionChanged, this, &LocalTakePlayerController::stateChanged);
    connect(m_session, &FilmPlaybackSession::playingChanged, this, [this](bool playing) {
        // The callback is optional, and calling an empty std::function would throw.
        if (m_dependencies.onPlayingChanged) {
            m_dependencies.onPlayingChanged(playing);
        }
    });
}

LocalTakePlayerController::~LocalTakePlayerController()
{
    // The session is a child object, deleted only after this class's members are gone. Disposing
    // of it here happens while m_dependencies and m_filePlayer still exist.
    dispose();
}

void LocalTakePlayerController::start()
{
    if (m_started) {
        return;
    }
    // Set before the file check, so a missing file is not tried again by a later call.
    m_started = true;
    const QString path = m_dependencies.path;
    // isFile() is also false for a directory, which then gets the same message.
    if (!QFileInfo(path).isFile()) {
        m_error = localTakeFailure(u"the file is missing: "_s + path);
        emit stateChanged();
        return;
    }
    const FilmTakeRecorder recorder(m_dependencies.makePlayer);
    FilmTakeRecorder::FilePlayer made = recorder.filePlayer(path);
    // Must be filled before load(), because the session takes its player from here.
    m_filePlayer = std::move(made.player);
    FilmPlaybackSession::Source source;
    // Only the opening can fail the take; a player that stops keeps its last frame on screen.
    source.failWhilePlaying = false;
    // The address is copied into the lambda, since made is local to this method.
    source.resolve = [address = made.address] { return FilmPlaybackSession::addressOf({address, QString()}); };
    m_session->load(std::move(source));
}

platform::VideoPlayer* LocalTakePlayerController::player() const
{
    return m_session->player();
}

bool LocalTakePlayerController::isPlaying() const
{
    return m_session->isPlaying();
}

int LocalTakePlayerController::sliderMaximum() const
{
    return m_session->sliderMaximum();
}

int LocalTakePlayerController::sliderValue() const
{
    return m_session->sliderValue();
}

QString LocalTakePlayerController::timeText() const
{
    // Without a player both times read as zero, so the label keeps its shape while the file opens
    // or after it fails.
    if (player() == nullptr) {
        const QString zero = filmFmtDuration(std::chrono::microseconds(0));
        return zero + u" / "_s + zero;
    }
    return m_session->positionText() + u" / "_s + m_session->durationText();
}

double LocalTakePlayerController::aspect() const
{
    return m_session->aspect(16.0 / 9.0);
}

void LocalTakePlayerController::togglePlay()
{
    m_session->togglePlay();
}

void LocalTakePlayerController::seekMs(int milliseconds)
{
    // With a maximum of 12000, a request for 12500 seeks to 12000 and one for -200 to 0.
    // std::clamp needs a maximum that is not below 0.
    m_session->seekToMs(std::clamp(milliseconds, 0, sliderMaximum()));
}

void LocalTakePlayerController::dispose()
{
    m_session->dispose();
}
