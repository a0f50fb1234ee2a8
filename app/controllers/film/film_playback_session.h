#pragma once

#include <app/controllers/detached_task.h>
#include <app/models/film/collapsed_timeline.h>
#include <app/models/film/film_annotation.h>
#include <app/models/film/time_span.h>
#include <app/models/film/watch_target_key.h>
#include <app/services/watch_session_recorder.h>
#include <app/utils/app_lifecycle.h>
#include <app/utils/timer_source.h>

#include <platform/video/video_player.h>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class PlayerWatchTime;
class QAction;

// The playback of one film player screen, without widgets: the video player on screen, how it is
// loaded, its transport and the accounting of what was watched. Every film player shows one
// through a FilmPlayerView; the screen's controller says what to play and what an end means.
//
// Loading: load() raises the load generation, releases the player on screen and asks the source
// for an address (a playback token and a stream address, or a local file), then makes a player
// through the factory and opens it. A load overtaken by a later one, or ending after the screen
// closed, releases its own player; only the last load's player becomes current. A load that fails
// logs "[<tag>] loading a video failed: <why>" and reports failed(why), dropping the token it was
// given. A player that fails while playing (when the source watches for it) logs "[<tag>] a video stopped playing: <why>", drops
// its token and, when the source allows it and it has not happened on this load, loads once more
// at the same place; otherwise it reports failed(why). A pooled player (attach()) is shown as it
// is: the pool owns it, and nothing is loaded again.
//
// The end: the first tick, per pass, where the play range's stop is reached while playing, or,
// without a stop, where the player is at its end or paused within the end slack of its duration,
// emits ended() once; playing again, seeking or a new load arm it again.
//
// Drawings (setCues): a drawing within kAnnotationTolerance of the position fires once per pass:
// annotationFired(), and a playing film pauses on it for kAnnotationHoldMs, then goes on. It may
// fire again only once the position has gone more than the tolerance past it, after a jump back
// or a seek, or with new cues (CueRule::oncePerPass). Under CueRule::whileNear a drawing the
// playhead passed between two ticks of uninterrupted forward play fires too (at high speed the
// ticks fall too far apart to land near every drawing), and the last one fired is forgotten as
// soon as no drawing is near, new cues keeping it. Playing, holding to speed or jumping back ends
// the hold.
//
// Skipped film (setSkippedFilm): a playhead inside a skipped span jumps to the span's end, or
// pauses when that end is the film's, once per entry into the span. A seek that lands a little
// short of the end (a decoder may land a frame early) is still that entry; while a seek is in
// flight nothing is decided; one span's end gets at most kMaxSkipSeeks seeks before the playhead
// is seen at or past it, so that a player that keeps landing before the span plays through it.
//
// Watch time: ticks credit the watch target of the load (none: nothing) while the player plays;
// every seek breaks the streak, a pause flushes when the screen asks for it, and dispose() makes
// the last write. Without a recorder nothing is recorded.
//
// The commands are QActions owned by Options::commandOwner (so that a controller finds them among
// its own): "playPause", "previousFrame", "nextFrame", "jumpBack", "shuttle" and "pause"; the film keys
// (film_key_scheme.h) are shortcuts of the play/pause, jump back, pause and shuttle commands. Every
// step after a wait goes on only while the screen is shown (Options::isShown).
class FilmPlaybackSession : public QObject {
    Q_OBJECT
public:
    static constexpr double kFrameMs = 33.333333333333336;
    static constexpr double kFrameInsetMs = 1.0;
    static constexpr double kJumpBackSec = 5.0;
    static constexpr int kAnnotationHoldMs = 2000;
    static constexpr int kMaxSkipSeeks = 3;
    // How near the film's end a skipped span's end pauses instead of seeking.
    static constexpr double kSkipEndSlackSec = 0.05;

    enum class CueRule { oncePerPass, whileNear };

    struct Options {
        platform::VideoPlayerFactory makePlayer;
        // The log's tag: "ReelPlayer" writes "[ReelPlayer] ...".
        QString logTag;
        // Watch accounting; none: nothing is recorded.
        std::unique_ptr<WatchSessionRecorder> recorder;
        // Keeps the watch writes of closing and leaving until they end; none: they run on their own.
        std::function<void(QCoro::Task<void>)> keepWrite;
        // Inactive and quitting flush the watch time; none: they do not.
        QPointer<AppLifecycle> lifecycle;
        // A pause (the command, or the end of the range) writes the pending watch time.
        bool flushOnPause = false;
        // How far short of the duration a paused player counts as ended.
        double endSlackSec = 0.0;
        // A play from a pause by the play/pause command is plain: at the normal speed, and with
        // no stop (what stops it is set again with setStop()).
        bool plainPlay = false;
        CueRule cueRule = CueRule::oncePerPass;
        // The drawings' hold; none: a Qt timer.
        std::unique_ptr<TimerSource> annotationTimer;
        // Where the commands live; none: this session.
        QObject* commandOwner = nullptr;
        // Where failures of seeks and loads nobody awaits are shown.
        TaskFailureHandler onFailure;
        std::function<bool()> isShown;
    };

    // Where a load's video is: the address, and the playback token in it (empty for a file).
    struct Address {
        QUrl url;
        QString token;
    };

    struct Source {
        // Asked once per load (again for a reload); it throws when no address can be had.
        std::function<QCoro::Task<Address>()> resolve;
        // Told of a token whose load or playback failed, so that the next asks for a new one.
        std::function<void(const QString& token)> forgetToken;
        // Where playing starts (0: the first frame).
        double startAt = 0.0;
        bool autoplay = true;
        // A failure while playing fails the load (none: the player stays as it is).
        bool failWhilePlaying = true;
        // A failure while playing loads once more at the same place, playing if it played.
        bool reloadOnce = false;
        // Once a film loaded again has played on this far past where it failed, a later failure
        // may load it again; none: once per load.
        std::optional<double> reloadAgainAfterSec;
        // Whose watch time the ticks credit; none: nothing.
        std::optional<WatchTargetKey> watchTarget;
    };

    enum class State { idle, loading, ready, failed };

    // A source's resolve for an address known at once (a local file).
    static QCoro::Task<Address> addressOf(Address address);

    explicit FilmPlaybackSession(Options options, QObject* parent = nullptr);
    ~FilmPlaybackSession() override;

    // ---- Loading ----
    void load(Source source);
    // Shows a player the caller owns (a pool's); none shows nothing. The player on screen before
    // is paused, unless it is the same one, which goes on unpaused. Ticks credit `watchTarget`
    // (none: nothing, the recorder's target staying as it was); the stop and the drawing's hold
    // are cleared; nothing is loaded again on a failure.
    void attach(platform::VideoPlayer* player, std::optional<WatchTargetKey> watchTarget = std::nullopt);
    // Keeps the player on screen but acts on none of its ticks (no end, drawing or watch time)
    // until the next attach(): the film of what was left while the next one's loads.
    void standBy();
    // Releases the player on screen and forgets any load in flight.
    void release();
    // Stops observing, makes the last watch write and releases the player; once.
    void dispose();

    // ---- State ----
    State state() const { return m_state; }
    platform::VideoPlayer* player() const { return m_player; }
    // Why the last load or playback failed; empty otherwise.
    const QString& failure() const { return m_failure; }
    int loadGeneration() const { return m_generation; }
    int playersMade() const { return m_made; }
    // Playing as asked: a play or pause the player has not reported yet counts as done (and is
    // given up when the player fails or ends first).
    bool isPlaying() const { return m_player != nullptr && m_asked.value_or(m_player->isPlaying()); }
    bool hasEnded() const { return m_ended; }
    bool isDisposed() const { return m_disposed; }
    std::optional<double> stopPoint() const { return m_stop; }
    const std::optional<FilmAnnotation>& shownAnnotation() const { return m_shown; }
    WatchSessionRecorder* recorder() const;
    PlayerWatchTime* watchTime() const { return m_watch; }
    // The video's width over its height; `fallback` while unknown.
    double aspect(double fallback) const;
    // A slider over the whole video: 0 .. the duration in whole milliseconds (1 while unknown),
    // and the position within it (0 while the duration is unknown).
    int sliderMaximum() const;
    int sliderValue() const;
    // filmFmtDuration of the position and of the duration; empty without a player.
    QString positionText() const;
    QString durationText() const;

    QAction* playPauseCommand() const { return m_playPause; }
    QAction* previousFrameCommand() const { return m_previousFrame; }
    QAction* nextFrameCommand() const { return m_nextFrame; }
    QAction* jumpBackCommand() const { return m_jumpBack; }
    QAction* shuttleCommand() const { return m_shuttle; }
    QAction* pauseCommand() const { return m_pause; }
    // The commands of the film keys (Space, J, K, L), in the keyboard scheme's order.
    QList<QAction*> keyCommands() const { return {m_playPause, m_jumpBack, m_pause, m_shuttle}; }
    // While held (a drawing holds its frame), the transport commands are disabled: no button or
    // key moves the film.
    void setTransportHeld(bool held);

    // ---- The play range ----
    // The range of what plays: jumps back stop at `startSec`, and playing stops at `endSec`
    // (ended()); the range is armed again whenever playing starts with no stop. None: the video.
    void setRange(std::optional<double> startSec, std::optional<double> endSec);
    // Arms the stop now (a range's end), or clears it.
    void setStop(std::optional<double> endSec);
    void setCues(QList<FilmAnnotation> cues);
    // Off: no drawing fires (and none is forgotten) until it is on again.
    void setCuesEnabled(bool enabled);
    // Shows a drawing with no hold: it stays until the next play, seek, speed change or jump
    // back hides it, and does not fire again where it is.
    void showCue(const FilmAnnotation& annotation);
    // Hides the drawing shown and calls off the play it would resume.
    void hideCue();
    // Film the playhead jumps over (deleted plays); none: nothing.
    void setSkippedFilm(QList<TimeSpan> spans);
    // Whether a tick credits watch time (an intro credits nothing).
    void setWatchCredit(bool credit) { m_credit = credit; }

    // ---- Transport ----
    void togglePlay();
    void play();
    // Back to the normal speed, and a pause (the watch time flushed when it was playing).
    void pause();
    void seekTo(double seconds);
    void seekToMs(double milliseconds);
    // Pauses and moves by whole frames, within 0 .. the duration.
    void stepFrames(int frames);
    // Back by `seconds`, not before the range's start; nothing before it.
    void jumpBack(double seconds);
    void holdSpeed(double speed);
    void holdRelease();
    void shuttle();
    // Pauses as a flow of the screen does (a range's end, a sheet opening): the speed and the
    // pending watch time are left as they are.
    void halt();

signals:
    // Anything shown changed but the playhead (a load, the player, playing, a failure, a drawing).
    void stateChanged();
    // A tick of the player on screen.
    void positionChanged();
    void playingChanged(bool playing);
    void ended();
    void failed(const QString& why);
    void annotationFired(const FilmAnnotation& annotation);
    // The play/pause command (or togglePlay()) acted: playing or paused now; the pause command
    // acted: paused.
    void playToggled(bool playing);
    // A jump back moved the playhead to `toSec`.
    void jumpedBack(double toSec);

private:
    bool isShown() const;
    bool isCurrent(int generation) const;
    QCoro::Task<void> loadTask(int generation, Source source, double resumeAt, bool play);
    void setPlayer(platform::VideoPlayer* player);
    void dropPlayer();
    void fail(const QString& why);
    void onTick();
    void checkAnnotation(platform::VideoPlayer* player, double position);
    void skipFilm(platform::VideoPlayer* player, double position);
    // The seek of a skip, leaving what the skipping remembers.
    void seekPast(double seconds);
    void endHold();
    // Plays or pauses the player on screen, remembering what was asked until it is reported.
    void ask(bool playing);
    void armStop();
    void seekPlayer(double seconds);
    void changed();
    void refreshCommands();
    void report(QCoro::Task<bool> task, const QString& failureText);

    Options m_options;
    PlayerWatchTime* m_watch = nullptr;
    QAction* m_playPause = nullptr;
    QAction* m_previousFrame = nullptr;
    QAction* m_nextFrame = nullptr;
    QAction* m_jumpBack = nullptr;
    QAction* m_shuttle = nullptr;
    QAction* m_pause = nullptr;
    bool m_transportHeld = false;

    State m_state = State::idle;
    Source m_source;
    platform::VideoPlayer* m_player = nullptr;
    std::unique_ptr<platform::VideoPlayer> m_owned;
    QMetaObject::Connection m_tickConnection;
    QString m_token;
    QString m_failure;
    int m_generation = 0;
    int m_made = 0;
    bool m_reloaded = false;
    bool m_disposed = false;
    bool m_ended = false;
    bool m_credit = true;
    bool m_reportedPlaying = false;
    bool m_playingAtLastTick = false;
    // Where the film was loaded again after a failure, until it has played on well past it.
    std::optional<double> m_reloadedFrom;
    // The playing state asked of the player and not reported by it yet.
    std::optional<bool> m_asked;

    std::optional<double> m_rangeStart;
    std::optional<double> m_rangeEnd;
    std::optional<double> m_stop;

    QList<FilmAnnotation> m_cues;
    std::optional<FilmAnnotation> m_shown;
    std::optional<FilmAnnotation> m_lastFired;
    bool m_resume = false;
    bool m_cuesEnabled = true;
    // Where the last tick of uninterrupted forward play was.
    std::optional<double> m_trail;

    QList<TimeSpan> m_skipped;
    // The skipped film over the duration, made again when the duration changes.
    std::optional<CollapsedTimeline> m_skips;
    // The end of the skipped span last jumped over; the same entry into it is not acted on again.
    std::optional<double> m_lastSkipEnd;
    // The end the skips went to since the playhead was last seen at or past it, and how many.
    std::optional<double> m_skipSeeksTo;
    int m_skipSeekCount = 0;
};
