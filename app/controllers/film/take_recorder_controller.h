#pragma once

#include <app/controllers/film/take_recorder_stage.h>
#include <app/controllers/screen_controller.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/film_video.h>
#include <app/models/film/recorder_item.h>
#include <app/models/film/upload_job.h>
#include <app/services/cloud_timeout.h>
#include <app/services/film_take_recorder.h>
#include <app/services/film_upload_manager.h>
#include <app/services/local_takes.h>

#include <platform/video/video_player.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmService;

// The take recorder without its widgets: the items of a teach tape recorded one after the other,
// each take started, stopped, previewed and then kept (queued for upload, remembered locally,
// replacing the item's earlier take) or retaken (its file deleted).
//
// The host owns the session and the take; this controller keeps its own view of them in the
// phase. A take starts only from idle and stops only from recording, so the record key and button
// do nothing in the other phases. Every step after a wait goes on only while the screen is shown;
// once it is closed nothing new starts on the host, and a session that comes up later is stopped at
// once. The film behind the take is the stage's (TakeRecorderStage).
class TakeRecorderController : public ScreenController {
    Q_OBJECT
public:
    enum class Phase { idle, starting, recording, stopping, preview, uploading };
    Q_ENUM(Phase)

    struct Backend {
        // FilmUploadManager::enqueueTakeUpload.
        std::function<QCoro::Task<UploadJob>(FilmUploadManager::TakeUpload upload)> enqueueTakeUpload;
        // FilmUploadManager::cancel.
        std::function<QCoro::Task<void>(QString jobId)> cancelUpload;
        // FilmService::deleteTake; never fails.
        std::function<QCoro::Task<void>(FilmTapeTake take)> deleteTake;
        // LocalTakes::remember, forget and forgetAndDelete.
        std::function<QCoro::Task<void>(QString takeId, QString path)> rememberLocal;
        std::function<QCoro::Task<void>(QString takeId)> forgetLocal;
        std::function<QCoro::Task<void>(QString takeId)> forgetAndDeleteLocal;
        std::function<QCoro::Task<QString>(QString teamId, QString videoId)> playbackToken;
        std::function<QString(QString playbackId, QString token)> playbackUrl;

        // Over a film service of the screen's own and the application's upload queue and local
        // takes (either may be missing: keeping then fails with a clear text, or remembers nothing).
        // Each function of the film service holds the service.
        static Backend from(const std::shared_ptr<FilmService>& films, QPointer<FilmUploadManager> uploads,
                            QPointer<LocalTakes> localTakes);
    };

    struct Dependencies {
        QString teamId;
        FilmTape tape;
        // Not empty.
        QList<RecorderItem> items;
        QMap<QString, FilmVideo> videos;
        // Each play's and each section intro's newest take when the recorder opened.
        QHash<QString, FilmTapeTake> takeByCut;
        QHash<QString, FilmTapeTake> introBySection;
        int startIndex = 0;
        // The recording client (with the player factory for previews).
        std::shared_ptr<FilmTakeRecorder> recorder;
        // The name of the screen's stage, which the host records (the film, the drawing and the
        // pointer) instead of the whole window with the recorder's own controls.
        QString captureStage;
        // Every flow runs on a copy of its own, which holds the services it calls until the flow
        // ends, so that closing the screen never frees a service under a call waiting in it.
        Backend backend;
        platform::VideoPlayerFactory makePlayer;
        // The waits between tries of an upload start; Qt's timers when none.
        TimerFactory retryTimers;
        // Whether the system has a microphone; asked again whenever the screen asks.
        std::function<bool()> hasMicrophone;
        std::function<bool()> isShown;
    };

    // What the screen shows while keeping failed: the text and whether "Try again" goes with it.
    struct KeepFailure {
        QString text;
        bool canRetry = false;
    };

    static constexpr char16_t kDeclined[] = u"Screen recording was declined. Tap Record to allow it and record a take.";
    static constexpr char16_t kSessionFailed[] = u"Couldn't start screen recording: ";
    static constexpr char16_t kStartFailed[] = u"Couldn't start recording: ";
    static constexpr char16_t kNothingCaptured[] = u"Nothing was captured — press play and try again.";
    static constexpr char16_t kStopFailed[] = u"Couldn't finish the take: ";
    static constexpr char16_t kNoFile[] = u"Couldn't finish the take: no file was written.";
    static constexpr char16_t kCaptureEnded[] = u"Recording stopped unexpectedly — record this play again.";
    static constexpr char16_t kSaveFailed[] = u"Couldn't save the take: ";
    static constexpr char16_t kTakeGone[] = u"This take's file is gone — record this play again.";
    static constexpr char16_t kSaved[] = u"Take saved — uploading ";
    static constexpr char16_t kNoMicrophone[] = u"No microphone found — this take will be silent";

    explicit TakeRecorderController(Dependencies dependencies, QObject* parent = nullptr);
    ~TakeRecorderController() override;

    // Fills the capture-ended slot, follows the life cycle and loads the current item; once.
    void start();
    // Empties the slot, stops the host's session (not awaited), releases the players; an unkept
    // take stays on disk. Once; after it nothing new starts on the host.
    void dispose();

    // ---- State ----
    Phase phase() const { return m_phase; }
    int index() const { return m_index; }
    const QList<RecorderItem>& items() const { return m_dependencies.items; }
    const RecorderItem& currentItem() const { return m_dependencies.items.at(m_index); }
    bool hasNext() const { return m_index + 1 < m_dependencies.items.size(); }
    bool isSessionReady() const { return m_sessionReady; }
    const std::optional<QString>& recordingPath() const { return m_recordingPath; }
    const std::optional<RecordedTake>& pendingTake() const { return m_pendingTake; }
    platform::VideoPlayer* previewPlayer() const { return m_preview.get(); }
    const QSet<QString>& keptKeys() const { return m_keptKeys; }
    bool hasKeptAny() const { return !m_keptKeys.isEmpty(); }
    TakeRecorderStage& stage() const { return *m_stage; }

    // "<item name> · 2 of 5".
    QString headerText() const;
    QString itemName() const;
    QString sectionLabelText() const;
    // "Take for <item name>", then " · " and the take's duration while one is pending.
    QString previewTitle() const;
    QString skipText() const;
    QString keepText() const;
    bool canSkip() const;
    bool canPressRecord() const;
    bool isCloseVisible() const;
    // Whether the back key or Close may leave now (not while recording, stopping or uploading).
    bool canLeave() const;
    // Shown over the stage while the plug-in finds no audio input.
    QString microphoneNotice() const;

    // ---- Commands ----
    // The record button and R: stops a recording take, starts one from idle (an intro, or a play
    // whose film is usable); nothing in the other phases.
    void recordKey();
    void keep();
    void retake();
    void skip();
    void go(int index);
    // Space: in preview the preview's play and pause, otherwise the film's.
    void togglePlay();
    // Close or Escape: asks before dropping an unkept take; answers through closeRequested.
    void requestClose();
    // The commands of the keys: "togglePlay" (Space), "record" (R) and "close" (Escape).
    QList<QAction*> keyCommands() const;
    void setPrompts(ScreenPrompts* prompts) { m_prompts = prompts; }

    // ---- Flows (public for tests; the commands start them) ----
    QCoro::Task<bool> startSession();
    QCoro::Task<void> startRecording();
    QCoro::Task<void> stopRecording();
    QCoro::Task<void> keepTake();
    QCoro::Task<void> retakeTake();
    QCoro::Task<void> loadCurrentItem();
    QCoro::Task<void> closeFlow();
    // The capture-ended listener.
    void onCaptureEnded(const QString& message);
    // The window was minimised or hidden (true) or shown again (false); losing the focus to another
    // window is neither.
    void setWindowHidden(bool hidden);

signals:
    // Anything shown changed.
    void stateChanged();
    // Keeping failed; the screen shows it (with "Try again" that keeps again when canRetry).
    void keepFailed(const KeepFailure& failure);
    // The screen closes with whether any take was kept here (true from "Done" and the last keep).
    void closeRequested(bool result);

private:
    bool isShown() const;
    void setPhase(Phase phase);
    QCoro::Task<void> maybeAutoStart();
    void releasePreview();
    void finish(bool result);

    struct KeptHere {
        QString jobId;
        std::optional<QString> takeId;
        QString videoId;
        QString path;
    };

    Dependencies m_dependencies;
    TakeRecorderStage* m_stage = nullptr;
    ScreenPrompts* m_prompts = nullptr;
    int m_index = 0;
    Phase m_phase = Phase::idle;
    bool m_sessionReady = false;
    bool m_backgrounded = false;
    bool m_autoStartTried = false;
    bool m_started = false;
    bool m_disposed = false;
    bool m_closing = false;
    std::optional<QString> m_recordingPath;
    std::optional<RecordedTake> m_pendingTake;
    std::unique_ptr<platform::VideoPlayer> m_preview;
    QSet<QString> m_keptKeys;
    // The take kept on this screen per file key, so that keeping the item again replaces it.
    QHash<QString, KeptHere> m_keptHere;
};

Q_DECLARE_METATYPE(TakeRecorderController::KeepFailure)
