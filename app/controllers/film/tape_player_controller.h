#pragma once

#include <app/controllers/film/video_player_pool.h>
#include <app/controllers/screen_controller.h>
#include <app/models/film/film_annotation.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/film_video.h>
#include <app/models/film/tape_timeline_item.h>
#include <app/services/watch_session_recorder.h>
#include <app/utils/app_lifecycle.h>
#include <app/utils/timer_source.h>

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

// The tape player without its widgets: a teaching tape played as one programme, section by
// section (title card, recorded intro, then each play as its ready take or raw from the game film),
// with saved drawings pausing raw plays where they were drawn.
//
// The timeline keeps what can play: a take or intro whose video is not ready falls back to its
// raw play (an intro, having none, is dropped), and a title card stays only when an item of its
// own section follows it. Players come from a VideoPlayerPool (the current item's and the next
// one's are pinned), so a long tape never keeps more than four players alive; the one on screen
// plays on a FilmPlaybackSession (transport, the item's range, drawings, watch time).
//
// Watch time is credited per play with the tape's id; title cards and intros credit nothing. A
// drawing pauses its raw play once per pass: it may fire again only once the position has gone
// more than 0.15 s past it, after a jump back or a scrub, or on a new item.
//
// Every step after a wait goes on only while the screen is shown (Dependencies::isShown).
class TapePlayerController : public ScreenController {
    Q_OBJECT
public:
    // What the player reads; the screen fills it from the window's film services (from()), tests
    // from scripts.
    struct Backend {
        std::function<QCoro::Task<QList<FilmCut>>(QStringList cutIds)> cutsByIds;
        std::function<QCoro::Task<QList<FilmTapeTake>>(QString tapeId)> takesForTape;
        std::function<QCoro::Task<QMap<QString, FilmVideo>>(QString teamId, QStringList videoIds)> videosByIds;
        std::function<QCoro::Task<QList<FilmAnnotation>>(QString teamId, QString gameId)> annotationsForGame;
        std::function<QCoro::Task<void>(QString tapeId)> markTapeSeen;
        // A playback token of the video.
        std::function<QCoro::Task<QString>(QString teamId, QString videoId)> playbackToken;
        // The stream address of a playback id with its token.
        std::function<QString(QString playbackId, QString token)> playbackUrl;

        // Over the film service's cuts, tapes, games, drawings and playback tokens; each function
        // holds its service.
        static Backend from(const std::shared_ptr<FilmService>& films);
    };

    struct Dependencies {
        QString teamId;
        FilmTape tape;
        int startSection = 0;
        // Every flow runs on a copy of its own, which holds the services it calls until the flow
        // ends, so that closing the screen never frees a service under a call waiting in it.
        Backend backend;
        platform::VideoPlayerFactory makePlayer;
        // Watch accounting of this screen; none: nothing is recorded.
        std::unique_ptr<WatchSessionRecorder> recorder;
        // The title card's count-down and the drawing hold; none: Qt timers.
        std::unique_ptr<TimerSource> titleTimer;
        std::unique_ptr<TimerSource> annotationTimer;
        // Inactive and quitting flush the watch time.
        QPointer<AppLifecycle> lifecycle;
        // Keeps the watch writes of closing and quitting until they end; none: they run on their own.
        std::function<void(QCoro::Task<void>)> keepWrite;
        // Told whenever the programme starts or stops playing (the display is kept awake meanwhile).
        std::function<void(bool playing)> onPlayingChanged;
        std::function<bool()> isShown;
        int playerCap = VideoPlayerPool::kDefaultCap;
    };

    static constexpr char16_t kLoadFailed[] = u"Couldn't load the tape.";
    static constexpr char16_t kNothingReady[] = u"Nothing on this tape is ready to play yet.";
    static constexpr char16_t kFilmNotReady[] = u"This play's film isn't ready.";
    static constexpr int kTitleHoldMs = 2000;
    static constexpr int kTitleReleaseMs = 800;
    static constexpr double kJumpBackSec = 5.0;

    explicit TapePlayerController(Dependencies dependencies, QObject* parent = nullptr);
    ~TapePlayerController() override;

    // Marks the tape seen and loads it; once.
    void start();
    // Closes in order: life-cycle, watch recorder (a last flush), timers, players.
    void dispose();

    // The playable timeline of a tape, from what was read: takes and intros whose video is not
    // ready fall back to the raw play or are dropped, raw plays whose video is not ready are
    // dropped, and a title card stays only when an item of its own section follows it.
    static QList<TapeTimelineItem> playableItems(const QList<TapeTimelineItem>& timeline,
                                                 const QMap<QString, FilmVideo>& videos);
    // The item to start at: the first whose section is at least `startSection`, else 0.
    static qsizetype startIndex(const QList<TapeTimelineItem>& items, int startSection);

    // ---- State ----
    const FilmTape& tape() const { return m_dependencies.tape; }
    QString title() const { return m_dependencies.tape.displayTitle(); }
    bool isLoaded() const { return m_loaded; }
    const QList<TapeTimelineItem>& items() const { return m_items; }
    const QString& errorText() const { return m_error; }
    // A message over the stage for an item without film ("This play's film isn't ready.").
    const QString& stageText() const { return m_stageText; }
    qsizetype index() const { return m_index; }
    const TapeTimelineItem* currentItem() const;
    bool isTitleCard() const;
    bool isHeld() const { return m_held; }
    platform::VideoPlayer* currentPlayer() const;
    std::optional<double> stopPoint() const;
    const std::optional<FilmAnnotation>& shownAnnotation() const;
    // "b / a": a non-title items in all, b of them up to the current one; empty before the load.
    QString counterText() const;
    // The current item's label ("Section 2 of 3 · Blitz"); empty without an item.
    QString sectionLabel() const;
    // The title card's two lines.
    QString titleCardHeading() const;
    QString titleCardTitle() const;
    // The play's name (its number among the non-title items), with " · raw" for a raw play of a
    // recorded tape; empty for an item without a cut.
    QString playName() const;
    // As the view shows it: a counting-down title card plays, a held one does not.
    bool isPlaying() const;
    // 0 .. 1 through the current item.
    double progress() const;
    // The time into the item, as filmFmtDuration writes it.
    QString timeText() const;
    bool canScrub() const;
    const QMap<QString, QList<FilmAnnotation>>& annotations() const { return m_annotations; }
    const VideoPlayerPool& pool() const { return *m_pool; }
    WatchSessionRecorder* recorder() const;
    FilmPlaybackSession* session() const { return m_session; }

    // ---- Controls ----
    void playItem(qsizetype i);
    void togglePlay();
    void pause();
    void jumpBack(double seconds);
    void holdSpeed(double speed);
    void holdRelease();
    void shuttle();
    void scrub(double value);
    // The commands of the film keys: "tapePlayPause" (Space: play / pause, or hold / release a
    // title card) and the session's jump back, pause and shuttle.
    QList<QAction*> keyCommands() const;

signals:
    // Anything the view shows changed but the playhead.
    void stateChanged();
    // A tick of the current player.
    void positionChanged();

private:
    bool isShown() const;
    QCoro::Task<void> load();
    QCoro::Task<void> playItemTask(qsizetype i);
    QCoro::Task<std::unique_ptr<platform::VideoPlayer>> loadPlayer(QString videoId);
    void loadAnnotations(const QString& gameId);
    QCoro::Task<void> loadAnnotationsTask(QString gameId);
    void preload(qsizetype i);
    void pinPlayers();
    // The current raw play's drawings (those of its game within the play) as the session's cues.
    void showCues();
    void advance();
    double itemStart() const;
    std::optional<double> itemEnd() const;
    std::optional<double> naturalStop() const;
    void emitState();

    Dependencies m_dependencies;
    VideoPlayerPool* m_pool = nullptr;
    FilmPlaybackSession* m_session = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    bool m_loaded = false;
    QList<TapeTimelineItem> m_items;
    QMap<QString, FilmVideo> m_videos;
    QMap<QString, QList<FilmAnnotation>> m_annotations;
    QString m_error;
    QString m_stageText;
    qsizetype m_index = -1;
    // The video whose pooled player the session shows.
    QString m_currentVideo;
    bool m_held = false;
    bool m_reportedPlaying = false;
    // Raised by every playItem, so that a late player load of an earlier item stops.
    int m_playGeneration = 0;
};
