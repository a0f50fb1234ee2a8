#pragma once

#include <app/controllers/film/plays_player_rows_model.h>
#include <app/controllers/film/video_player_pool.h>
#include <app/controllers/screen_controller.h>
#include <app/models/film/film_video.h>
#include <app/models/film/play_row.h>
#include <app/services/watch_session_recorder.h>
#include <app/utils/app_lifecycle.h>

#include <platform/video/video_player.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmPlaybackSession;
class FilmService;

// The plays player without its widgets: the plays (cuts) of the team's game film played one after
// the other, each from its start to its end, with previous/next, play/pause, jump back, hold to
// speed, the film keyboard scheme and a list of every row to jump to.
//
// Players come from a VideoPlayerPool: one per video, shared by every row of that video (moving
// between two rows of one video only seeks), never more than four alive; the video on screen and
// the next row's (preloaded while a play runs) are never released. A video that cannot be played
// is not tried again while the screen is open. The player on screen plays on a FilmPlaybackSession
// (transport, the play's range, watch time).
//
// The end of a play is the moment the position reaches the play's end while playing, handled once
// (the stop point is cleared): the next row plays, or, at the last row, the film pauses. A row
// without playable film is skipped; when no later row has any and a play was shown, the index goes
// back to that play, which pauses at its end, and "This play's film isn't ready." shows as a
// message. With nothing shown at all the text replaces the player.
//
// Watch time is credited per play (source "cut") and flushed on pause, when the application goes
// inactive or quits, and when the screen closes. Every step after a wait goes on only while the
// screen is shown (Dependencies::isShown).
class PlaysPlayerController : public ScreenController {
    Q_OBJECT
public:
    // What the player reads; the screen fills it from a FilmService of its own (from()), tests
    // from scripts.
    struct Backend {
        std::function<QCoro::Task<QMap<QString, FilmVideo>>(QString teamId, QStringList videoIds)> videosByIds;
        // A playback token of the video.
        std::function<QCoro::Task<QString>(QString teamId, QString videoId)> playbackToken;
        // The stream address of a playback id with its token.
        std::function<QString(QString playbackId, QString token)> playbackUrl;

        // Over the film service's games and playback tokens; each function holds the service.
        static Backend from(const std::shared_ptr<FilmService>& films);
    };

    struct Dependencies {
        QString teamId;
        QList<PlayRow> rows;
        int from = 0;
        // Every flow runs on a copy of its own, which holds the services it calls until the flow
        // ends, so that closing the screen never frees a service under a call waiting in it.
        Backend backend;
        platform::VideoPlayerFactory makePlayer;
        // Watch accounting of this screen; none: nothing is recorded.
        std::unique_ptr<WatchSessionRecorder> recorder;
        // Inactive and quitting flush the watch time.
        QPointer<AppLifecycle> lifecycle;
        // Keeps the watch writes of closing and quitting until they end; none: they run on their own.
        std::function<void(QCoro::Task<void>)> keepWrite;
        std::function<bool()> isShown;
        int playerCap = VideoPlayerPool::kDefaultCap;
    };

    static constexpr char16_t kLoadFailed[] = u"Couldn't load the plays.";
    static constexpr char16_t kFilmNotReady[] = u"This play's film isn't ready.";
    static constexpr double kJumpBackSec = 5.0;
    // A horizontal swipe faster than this (logical pixels per second) steps a row.
    static constexpr double kSwipeVelocity = 200.0;

    explicit PlaysPlayerController(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaysPlayerController() override;

    // Observes the life cycle and reads the videos; once.
    void start();
    // Closes in order: life cycle, watch recorder (a last flush), the current player, every player.
    void dispose();

    // ---- State ----
    const QList<PlayRow>& rows() const { return m_dependencies.rows; }
    int index() const { return m_index; }
    bool isLoaded() const { return m_loaded; }
    const QString& errorText() const { return m_error; }
    // Whether a player has been shown since the screen opened (an error text then stays hidden).
    bool hasShownPlayer() const { return m_shownPlayer; }
    platform::VideoPlayer* currentPlayer() const;
    std::optional<double> stopPoint() const;
    bool isPlaying() const;
    bool canGoPrevious() const { return m_index >= 1; }
    bool canGoNext() const { return m_index + 1 < m_dependencies.rows.size(); }
    // "3 / 12".
    QString counterText() const;
    // The current row's name (FilmCut::displayName with its number).
    QString playName() const;
    // The current row's game title, with " · " and the side chip when the cut has a side.
    QString gameLine() const;
    // The time into the play, clamped to 0 .. its length, as filmFmtDuration writes it; empty
    // without a player.
    QString timeText() const;
    const VideoPlayerPool& pool() const { return *m_pool; }
    WatchSessionRecorder* recorder() const;
    FilmPlaybackSession* session() const { return m_session; }
    PlaysPlayerRowsModel* rowsModel() const { return m_rowsModel; }

    // ---- Controls ----
    void playRow(int i);
    void previous() { playRow(m_index - 1); }
    void next() { playRow(m_index + 1); }
    void togglePlay();
    void pause();
    void jumpBack(double seconds);
    void holdSpeed(double speed);
    void holdRelease();
    void shuttle();
    // The release of a horizontal swipe over the video (velocity rightwards).
    void swipe(double velocityX);
    // The commands of the film keys: the session's transport, and "previousPlay" / "nextPlay"
    // (← / →, enabled while there is a row before / after the current one).
    QList<QAction*> keyCommands() const;

signals:
    // Anything the view shows changed but the playhead.
    void stateChanged();
    // A tick of the current player.
    void positionChanged();

private:
    bool isShown() const;
    QCoro::Task<void> load();
    QCoro::Task<void> playRowTask(int i, int generation);
    QCoro::Task<std::unique_ptr<platform::VideoPlayer>> loadPlayer(QString videoId);
    void showNoFilmAfter(int lastTried);
    void pinPlayers();
    // Shows the row's film on the session: its watch target and its play's range.
    void showRow(platform::VideoPlayer* player, int row);
    void onEnd();
    const PlayRow* currentRow() const;
    void setIndex(int i);
    void updateCommands();

    Dependencies m_dependencies;
    VideoPlayerPool* m_pool = nullptr;
    FilmPlaybackSession* m_session = nullptr;
    PlaysPlayerRowsModel* m_rowsModel = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    bool m_loaded = false;
    bool m_shownPlayer = false;
    QMap<QString, FilmVideo> m_videos;
    QString m_error;
    int m_index = 0;
    // The row whose play the current player shows.
    int m_shownRow = -1;
    // No row after this one has playable film: its end pauses.
    std::optional<int> m_lastPlayable;
    // The video whose pooled player the session shows.
    QString m_currentVideo;
    // Raised by every playRow, so that a late player load of an earlier row stops.
    int m_playGeneration = 0;
};
