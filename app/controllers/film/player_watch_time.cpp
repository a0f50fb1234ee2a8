/*
 * Passes playback events to a watch session recorder and decides where the recorder's writes run.
 * Each call does nothing without a recorder or after dispose(), which the destructor also calls.
 * Writes for leaving the active state and for closing go through keep(), while flush() detaches
 * its own.
 */
#include <app/controllers/film/player_watch_time.h>

#include <app/controllers/detached_task.h>

using namespace Qt::StringLiterals;

PlayerWatchTime::PlayerWatchTime(std::unique_ptr<WatchSessionRecorder> recorder, KeepWrite keepWrite, QObject* parent)
    : QObject(parent), m_recorder(std::move(recorder)), m_keepWrite(std::move(keepWrite))
{
}

PlayerWatchTime::~PlayerWatchTime()
{
    dispose();
}

void PlayerWatchTime::observe(AppLifecycle* lifecycle)
{
    if (lifecycle == nullptr || m_disposed) {
        return;
    }
    // Drops the previous connection first, so that observing again never flushes twice for one
    // change.
    disconnect(m_lifecycle);
    m_lifecycle = connect(lifecycle, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State state) {
        if (state != AppLifecycle::State::active && m_recorder && !m_disposed) {
            keep(m_recorder->flush());
        }
    });
}

void PlayerWatchTime::setTarget(WatchTargetKey key)
{
    if (m_recorder && !m_disposed) {
        m_recorder->setTarget(std::move(key));
    }
}

void PlayerWatchTime::tick(bool isPlaying, double positionSec)
{
    if (m_recorder && !m_disposed) {
        m_recorder->tick(isPlaying, positionSec);
    }
}

void PlayerWatchTime::breakStreak()
{
    if (m_recorder && !m_disposed) {
        m_recorder->breakStreak();
    }
}

void PlayerWatchTime::flush()
{
    if (m_recorder && !m_disposed) {
        // A recorder's write never fails; its own log tells of a failed round.
        detachTask(m_recorder->flush(), nullptr, u"Couldn't save the watch time: "_s);
    }
}

void PlayerWatchTime::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set before the last write starts, so a second dispose(), such as the destructor's, returns
    // early and no later event reaches the recorder.
    m_disposed = true;
    disconnect(m_lifecycle);
    if (m_recorder) {
        keep(m_recorder->dispose());
    }
}

void PlayerWatchTime::keep(QCoro::Task<void> write)
{
    if (m_keepWrite) {
        // A task has one owner, so it is moved either to the callback or to a detached run.
        m_keepWrite(std::move(write));
    } else {
        detachTask(std::move(write), nullptr, u"Couldn't save the watch time: "_s);
    }
}
