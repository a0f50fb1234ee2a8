#pragma once

#include <app/models/film/watch_accumulator.h>
#include <app/models/film/watch_target_key.h>
#include <app/services/recent_watch_sessions.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class Clock;
class CloudApp;
} // namespace platform

// Watch accounting of one film player: the player names what it shows (setTarget) and feeds every
// playback tick; the recorder credits the time that really played (WatchAccumulator) and writes
// it as a session document per viewer and target, filmWatch/{teamId}/sessions/{sessionId}, which
// the backend sums into the team's watch summaries.
//
// A session's first write sets all eleven keys as a merge ("teamId", "uid", "gameId", "cutId",
// "tapeId", "videoId", "source", "secondsWatched", "maxPositionSec", "startedAt",
// "lastHeartbeatAt"; "videoId" only when the target names a video); later writes update
// "secondsWatched", "maxPositionSec" and "lastHeartbeatAt". Figures are absolute (the seconds
// already recorded for a continued session plus those credited since the target was set), so a
// lost write is made good by the next one. Times are the database's server time. Both figures
// are clamped to the length of the target's film (WatchTargetKey::filmPath, read once per
// session before its first write), which the backend's rules hold every session to: seconds
// watched again within one session count the film at most once.
//
// Writes: when 30 s are pending, on flush() (players call it on pause, when drawing starts, when
// the application is paused) and on dispose(). One write round at a time: a flush asked for while
// one runs is served once, after it. Nothing is written while nobody is signed in (the seconds
// stay pending). A failed write is logged ("[WatchSessionRecorder] flush failed (non-fatal): ")
// and never reaches the caller; its seconds stay in the total for the next write.
//
// Changing the target retires the old one: its seconds not yet written get a last write (also
// when a write is in flight at that moment, right after it), and going back to a target whose
// session was written at most kResumeWindowMs ago continues that session document. Writes in
// flight finish even when the recorder is destroyed.
class WatchSessionRecorder {
public:
    static constexpr qint64 kResumeWindowMs = 300000;

    struct Options {
        // The cloud app the sessions are written to; required.
        platform::CloudApp* app = nullptr;
        // Wall-clock time of ticks and writes; the system clock when null.
        const platform::Clock* clock = nullptr;
        // Shared by the recorders of the application; a recorder of its own when null.
        std::shared_ptr<RecentWatchSessions> recent;
    };

    explicit WatchSessionRecorder(Options options);
    ~WatchSessionRecorder();
    WatchSessionRecorder(const WatchSessionRecorder&) = delete;
    WatchSessionRecorder& operator=(const WatchSessionRecorder&) = delete;

    // The same key as the current target does nothing.
    void setTarget(WatchTargetKey key);
    // On every change of the player's value; nothing before a target is set.
    void tick(bool isPlaying, double positionSec);
    // Completes when the write round is done or has failed; never fails.
    QCoro::Task<void> flush();
    // The next interval is not credited (players call it when they seek or jump back).
    void breakStreak();
    // A last flush.
    QCoro::Task<void> dispose();

    std::optional<WatchTargetKey> target() const;
    // The current target's accounting; null before the first target.
    const WatchAccumulator* accumulator() const;
    std::optional<QString> sessionId() const;
    bool isFlushing() const;

private:
    struct Session;
    struct State;

    static QCoro::Task<void> flushRound(std::shared_ptr<State> state);
    static QCoro::Task<bool> writeSession(std::shared_ptr<State> state, std::shared_ptr<Session> session, QString uid);

    std::shared_ptr<State> m_state;
};
