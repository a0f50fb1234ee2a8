#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/cloud_clip.h>
#include <app/services/watch_session_recorder.h>

#include <platform/video/video_player.h>

#include <QList>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class FilmPlaybackSession;
class FilmService;

// The clip player without its widgets: the clips of a list (one play each, cut by the server),
// one at a time, with previous/next clip, frame steps of a thirtieth of a second, a position
// slider, and a move to the next clip when one ends.
//
// It plays on one FilmPlaybackSession: every move loads the clip anew (a move back too). Each load
// raises the load generation, so that a load overtaken by a later move releases its player when
// it ends and only the last clip's player becomes current. The end of a clip (the player's end, or the
// position at the duration while paused) is handled once: the next clip loads, or the last one
// stays at its end.
//
// Watch time is credited per clip (source "clip"); the recorder writes when 30 s are pending and
// when the screen closes. Every step after a wait goes on only while the screen is shown.
class CloudClipPlayerController : public ScreenController {
    Q_OBJECT
public:
    struct Backend {
        // A playback token naming the clip with its team and game.
        std::function<QCoro::Task<QString>(QString teamId, QString gameId, QString clipId)> playbackToken;
        // The stream address of a playback id with its token.
        std::function<QString(QString playbackId, QString token)> playbackUrl;

        // Over the film service's playback tokens; each function holds the service.
        static Backend from(const std::shared_ptr<FilmService>& films);
    };

    struct Dependencies {
        QList<CloudClip> clips;
        int index = 0;
        // Every load runs on a copy of its own, which holds the service it calls until the load
        // ends, so that closing the screen never frees the service under a call waiting in it.
        Backend backend;
        platform::VideoPlayerFactory makePlayer;
        // Watch accounting of this screen; none: nothing is recorded.
        std::unique_ptr<WatchSessionRecorder> recorder;
        // Keeps the last watch write of closing until it ends; none: it runs on its own.
        std::function<void(QCoro::Task<void>)> keepWrite;
        std::function<bool()> isShown;
    };

    static constexpr char16_t kNotReady[] = u"This clip isn't ready yet.";
    static constexpr char16_t kLoadFailed[] = u"Couldn't load this clip. Try again.";
    static constexpr double kFrameMs = 33.333333333333336;
    static constexpr double kFrameInsetMs = 1.0;
    // A horizontal swipe faster than this (logical pixels per second) moves a clip.
    static constexpr double kSwipeVelocity = 200.0;

    explicit CloudClipPlayerController(Dependencies dependencies, QObject* parent = nullptr);
    ~CloudClipPlayerController() override;

    // Loads the first clip; once.
    void start();
    // The watch recorder's last flush, then the player goes.
    void dispose();

    // ---- State ----
    const QList<CloudClip>& clips() const { return m_dependencies.clips; }
    int index() const { return m_index; }
    const CloudClip* currentClip() const;
    platform::VideoPlayer* player() const;
    FilmPlaybackSession* session() const { return m_session; }
    const QString& errorText() const { return m_error; }
    bool isPlaying() const;
    bool hasEnded() const { return m_ended; }
    int loadGeneration() const;
    bool canGoPrevious() const { return m_index > 0; }
    bool canGoNext() const { return m_index + 1 < m_dependencies.clips.size(); }
    // "Play 7", or "vs Eagles · Play 7".
    QString title() const;
    // "2 / 5"; empty with a single clip.
    QString counterText() const;
    // The slider's range (the duration in milliseconds, 1 while unknown) and value.
    int sliderMaximum() const;
    int sliderValue() const;
    QString positionText() const;
    QString durationText() const;
    WatchSessionRecorder* recorder() const;

    // ---- Controls ----
    void move(int delta);
    void frameStep(int frames);
    void togglePlay();
    // The slider moved to `ms`.
    void seekToMs(double ms);
    // The release of a horizontal swipe over the video (velocity rightwards).
    void swipe(double velocityX);
    // The commands of the film keys: "previousClip" and "nextClip" (← / →, enabled while there is
    // a clip before / after the current one).
    QList<QAction*> keyCommands() const;

signals:
    // Anything the view shows changed but the playhead.
    void stateChanged();
    // A tick of the player.
    void positionChanged();

private:
    void updateCommands();
    void load();
    void onEnded();

    Dependencies m_dependencies;
    FilmPlaybackSession* m_session = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    int m_index = 0;
    QString m_error;
    bool m_ended = false;
};
