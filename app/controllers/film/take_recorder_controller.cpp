/*
 * Walks through the items of a tape and records, previews and queues one take for each that the
 * user does not skip. A take moves the phase from idle through starting, recording, stopping,
 * preview and uploading back to idle, after which go() loads the next item or finish() asks to
 * close. start() must run first: it listens for the end of capture and loads the first item, whose
 * load may begin a recording by itself. The flows are coroutines, and the screen can close or the
 * capture can end while they wait. They therefore work on local copies and test the controller and
 * the phase again before touching it.
 */
#include <app/controllers/film/take_recorder_controller.h>

#include <app/controllers/command.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/models/film/film_fmt_duration.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_upload_exception.h>
#include <app/services/host_channel_call.h>
#include <app/services/retry_upload_start.h>

#include <platform/log.h>

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Returned by the callbacks below when their target has gone, so that awaiting them succeeds and
// does nothing.
QCoro::Task<void> doneTask()
{
    co_return;
}

// A host error may carry no message; its code is then the text the user gets.
QString hostText(const HostChannelError& error)
{
    return error.message().isEmpty() ? error.code() : error.message();
}

// Stops a session that came up after the screen closed; never fails.
QCoro::Task<void> stopSessionOf(std::shared_ptr<FilmTakeRecorder> recorder)
{
    // The shared pointer is taken by value and keeps the recorder alive for this call, as the
    // controller that started it may be gone.
    co_await recorder->stopSession();
}

// Drops a take that the host opened after the screen closed, then the session; never fails.
QCoro::Task<void> abandonTake(std::shared_ptr<FilmTakeRecorder> recorder, QString path)
{
    co_await recorder->discard(path);
    co_await recorder->stopSession();
}

// What keeping does once the upload is queued. It needs nothing of the screen, so it runs to its
// end when the screen goes meanwhile.
struct KeepBookkeeping {
    // A copy: the services held by its functions live on until the bookkeeping ends.
    TakeRecorderController::Backend backend;
    QString teamId;
    UploadJob job;
    QString path;
    // The item's take from before the screen opened; deleted on the item's first keep here.
    std::optional<FilmTapeTake> previous;
    // The item's take kept earlier on this screen; replaced by this one.
    std::optional<FilmTapeTake> keptHere;
    // Set together with keptHere, to stop the replaced take's upload.
    QString keptHereJobId;
};

// Turns a failed step into a log line, so that the steps after it in finishKeep still run. Both
// arguments are taken by value because the coroutine has to own them while it waits.
QCoro::Task<void> ignoreFailure(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        platform::logLine(u"[TakeRecorderScreen] "_s + what + u" failed: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> finishKeep(KeepBookkeeping keep)
{
    // A job without a take id gives the local path nothing to be filed under, so this step is left
    // out.
    if (keep.job.takeId && keep.backend.rememberLocal) {
        co_await ignoreFailure(keep.backend.rememberLocal(*keep.job.takeId, keep.path), u"remembering the take"_s);
    }
    if (keep.previous) {
        if (keep.backend.deleteTake) {
            co_await ignoreFailure(keep.backend.deleteTake(*keep.previous), u"deleting the earlier take"_s);
        }
        if (keep.backend.forgetLocal) {
            co_await ignoreFailure(keep.backend.forgetLocal(keep.previous->id), u"forgetting the earlier take"_s);
        }
    }
    // keepTake fills at most one of previous and keptHere. Here the upload is cancelled before the
    // take is deleted, so that the queue is not left working for a take that is gone.
    if (keep.keptHere) {
        if (keep.backend.cancelUpload && !keep.keptHereJobId.isEmpty()) {
            co_await ignoreFailure(keep.backend.cancelUpload(keep.keptHereJobId), u"cancelling the replaced upload"_s);
        }
        if (keep.backend.deleteTake) {
            co_await ignoreFailure(keep.backend.deleteTake(*keep.keptHere), u"deleting the replaced take"_s);
        }
        if (keep.backend.forgetAndDeleteLocal) {
            co_await ignoreFailure(keep.backend.forgetAndDeleteLocal(keep.keptHere->id), u"deleting the replaced file"_s);
        }
    }
}

} // namespace

TakeRecorderController::Backend TakeRecorderController::Backend::from(const std::shared_ptr<FilmService>& films,
                                                                      QPointer<FilmUploadManager> uploads,
                                                                      QPointer<LocalTakes> localTakes)
{
    Backend backend;
    // These pointers refer to parts of the FilmService but share ownership of the whole, so a
    // function that captures one keeps the entire service alive.
    const std::shared_ptr<FilmTapesService> tapes(films, &films->tapes());
    const std::shared_ptr<FilmPlaybackService> playback(films, &films->playback());
    // Without a queue or a local store the functions stay empty, and their callers test them
    // before use.
    if (uploads) {
        backend.enqueueTakeUpload = [uploads](FilmUploadManager::TakeUpload upload) -> QCoro::Task<UploadJob> {
            // The queue can go between building the backend and this call. Enqueueing then throws,
            // so that keepTake reports that the take was not saved; cancelling just does nothing,
            // as no upload is left to cancel.
            if (!uploads) {
                throw std::runtime_error("the upload queue has closed");
            }
            return uploads->enqueueTakeUpload(std::move(upload));
        };
        backend.cancelUpload = [uploads](QString jobId) -> QCoro::Task<void> {
            return uploads ? uploads->cancel(std::move(jobId)) : doneTask();
        };
    }
    if (localTakes) {
        backend.rememberLocal = [localTakes](QString takeId, QString path) -> QCoro::Task<void> {
            return localTakes ? localTakes->remember(std::move(takeId), std::move(path)) : doneTask();
        };
        backend.forgetLocal = [localTakes](QString takeId) -> QCoro::Task<void> {
            return localTakes ? localTakes->forget(std::move(takeId)) : doneTask();
        };
        backend.forgetAndDeleteLocal = [localTakes](QString takeId) -> QCoro::Task<void> {
            return localTakes ? localTakes->forgetAndDelete(std::move(takeId)) : doneTask();
        };
    }
    backend.deleteTake = [tapes](FilmTapeTake take) { return tapes->deleteTake(std::move(take)); };
    backend.playbackToken = [playback](QString teamId, QString videoId) {
        return playback->getPlaybackToken(std::move(teamId), std::optional<QString>(std::move(videoId)));
    };
    backend.playbackUrl = [playback](QString playbackId, QString token) {
        return playback->playbackUrl(playbackId, token);
    };
    return backend;
}

TakeRecorderController::TakeRecorderController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies))
{
    // Lets keepFailed carry its argument through queued connections.
    qRegisterMetaType<TakeRecorderController::KeepFailure>();
    const qsizetype count = m_dependencies.items.size();
    // With 5 items a start index of 9 becomes 4 and -2 becomes 0. An empty list is handled apart,
    // because clamp needs an upper bound that is not below the lower one, and count - 1 would be
    // -1.
    m_index = count == 0 ? 0 : static_cast<int>(std::clamp<qsizetype>(m_dependencies.startIndex, 0, count - 1));
    TakeRecorderStage::Dependencies stage;
    stage.teamId = m_dependencies.teamId;
    stage.videos = m_dependencies.videos;
    stage.playbackToken = m_dependencies.backend.playbackToken;
    stage.playbackUrl = m_dependencies.backend.playbackUrl;
    stage.makePlayer = m_dependencies.makePlayer;
    // Passes on the controller's own answer, which also turns false on dispose, instead of the
    // screen's bare callback.
    stage.isShown = [this] { return isShown(); };
    m_stage = new TakeRecorderStage(std::move(stage), this);
    connect(m_stage, &TakeRecorderStage::changed, this, &TakeRecorderController::stateChanged);
    setFilmKey(addCommand(u"togglePlay"_s, u"Play / pause"_s, u"play_arrow"_s, [this] { togglePlay(); }),
               FilmKey::playPause);
    setFilmKey(addCommand(u"record"_s, u"Record"_s, u"fiber_manual_record"_s, [this] { recordKey(); }), FilmKey::record);
    // Escape closes (asking first when a take would be dropped).
    QAction* close = addCommand(u"close"_s, u"Close"_s, u"close"_s, [this] { requestClose(); });
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    setCommandRepeats(close, true);
}

TakeRecorderController::~TakeRecorderController()
{
    dispose();
}

// Disposal overrules the screen's answer, and a missing callback counts as shown.
bool TakeRecorderController::isShown() const
{
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void TakeRecorderController::start()
{
    // An empty list must stop here, since loading goes straight to currentItem().
    if (m_started || m_disposed || m_dependencies.items.isEmpty()) {
        return;
    }
    m_started = true;
    QPointer<TakeRecorderController> self(this);
    // The listener is one slot reached through the class, not through a recorder, so setting it
    // replaces whatever was there. The captured QPointer makes a late call harmless once the
    // controller has gone.
    FilmTakeRecorder::captureEndedListener() = [self](const QString& message) {
        if (self) {
            self->onCaptureEnded(message);
        }
    };
    detach(loadCurrentItem(), QString::fromUtf16(TakeRecorderStage::kFilmLoadFailed) + u" "_s);
}

void TakeRecorderController::dispose()
{
    if (m_disposed) {
        return;
    }
    // Raised before anything is torn down, so that isShown() is already false for whatever the
    // steps below set off and for flows that resume later.
    m_disposed = true;
    // A controller that was not started did not set the listener, and clearing it could silence
    // another one's.
    if (m_started) {
        FilmTakeRecorder::captureEndedListener() = nullptr;
        if (m_dependencies.recorder) {
            // Disposal cannot wait, so stopping runs detached on its own share of the recorder.
            detachTask(stopSessionOf(m_dependencies.recorder), nullptr, u"Couldn't stop the recording session: "_s);
        }
    }
    m_sessionReady = false;
    m_stage->close();
    releasePreview();
}

void TakeRecorderController::setPhase(Phase phase)
{
    if (m_phase != phase) {
        m_phase = phase;
        emit stateChanged();
    }
}

void TakeRecorderController::releasePreview()
{
    m_preview.reset();
}

void TakeRecorderController::finish(bool result)
{
    // Skipping, keeping and closing can all lead here; the flag lets the first of them send
    // closeRequested and drops the rest.
    if (!m_closing) {
        m_closing = true;
        emit closeRequested(result);
    }
}

// ---- Texts ------------------------------------------------------------------------------------

QString TakeRecorderController::itemName() const
{
    return items().isEmpty() ? QString() : recorderItemName(currentItem(), m_index);
}

QString TakeRecorderController::headerText() const
{
    // The index counts from 0 and the text from 1: index 2 of 5 items reads "3 of 5".
    return u"%1 · %2 of %3"_s.arg(itemName()).arg(m_index + 1).arg(items().size());
}

QString TakeRecorderController::sectionLabelText() const
{
    return items().isEmpty() ? QString() : currentItem().sectionLabelText();
}

QString TakeRecorderController::previewTitle() const
{
    QString title = u"Take for "_s + itemName();
    if (m_pendingTake) {
        // Rounds to whole milliseconds before changing to microseconds: 12.3456 s gives 12346 ms
        // and then 12346000 µs.
        const auto micros = std::llround(m_pendingTake->durationSec * 1000.0) * 1000;
        title += u" · "_s + filmFmtDuration(std::chrono::microseconds(micros));
    }
    return title;
}

QString TakeRecorderController::skipText() const
{
    return hasNext() ? u"Skip"_s : u"Done"_s;
}

QString TakeRecorderController::keepText() const
{
    return hasNext() ? u"Keep · next"_s : u"Keep · finish"_s;
}

bool TakeRecorderController::canSkip() const
{
    return m_phase == Phase::idle;
}

bool TakeRecorderController::canPressRecord() const
{
    if (m_phase == Phase::recording) {
        return true;
    }
    if (m_phase != Phase::idle || items().isEmpty()) {
        return false;
    }
    // An intro can be recorded without a film player as long as loading reported no error; a cut
    // needs its player.
    return currentItem().isIntro() ? !m_stage->loadError() : m_stage->player() != nullptr;
}

bool TakeRecorderController::isCloseVisible() const
{
    return m_phase != Phase::recording && m_phase != Phase::stopping;
}

bool TakeRecorderController::canLeave() const
{
    // Narrower than isCloseVisible(): while a take is starting or uploading, close can be seen,
    // but closeFlow returns at once.
    return m_phase == Phase::idle || m_phase == Phase::preview;
}

QString TakeRecorderController::microphoneNotice() const
{
    if (m_dependencies.hasMicrophone && !m_dependencies.hasMicrophone()) {
        return QString::fromUtf16(kNoMicrophone);
    }
    return {};
}

// ---- Commands ---------------------------------------------------------------------------------

void TakeRecorderController::recordKey()
{
    // One key both starts and stops. In the phases between, such as starting and stopping, a press
    // does nothing, so a quick double press cannot run two flows over one take.
    if (m_phase == Phase::recording) {
        detach(stopRecording(), QString::fromUtf16(kStopFailed));
    } else if (m_phase == Phase::idle && canPressRecord()) {
        detach(startRecording(), QString::fromUtf16(kStartFailed));
    }
}

void TakeRecorderController::keep()
{
    detach(keepTake(), QString::fromUtf16(kSaveFailed));
}

void TakeRecorderController::retake()
{
    detach(retakeTake(), u"Couldn't delete the take: "_s);
}

void TakeRecorderController::skip()
{
    if (m_phase != Phase::idle) {
        return;
    }
    if (hasNext()) {
        go(m_index + 1);
    } else {
        // Running past the last item reports true whether or not a take was kept; closeFlow
        // reports hasKeptAny() instead.
        finish(true);
    }
}

void TakeRecorderController::go(int index)
{
    if (index < 0 || index >= items().size() || m_disposed) {
        return;
    }
    m_stage->pause();
    // The index has to move before loadCurrentItem, which reads currentItem(). The strokes are
    // cleared because they were drawn over the previous item.
    m_index = index;
    m_stage->telestration()->clearStrokes();
    emit stateChanged();
    detach(loadCurrentItem(), QString::fromUtf16(TakeRecorderStage::kFilmLoadFailed) + u" "_s);
}

void TakeRecorderController::togglePlay()
{
    // In preview the key belongs to the take. While uploading it is swallowed, so that the film
    // behind does not start.
    if (m_phase == Phase::preview || m_phase == Phase::uploading) {
        if (m_preview && m_phase == Phase::preview) {
            if (m_preview->isPlaying()) {
                m_preview->pause();
            } else {
                m_preview->play();
            }
            emit stateChanged();
        }
        return;
    }
    m_stage->togglePlay();
}

void TakeRecorderController::requestClose()
{
    detach(closeFlow(), u"Couldn't close: "_s);
}

QList<QAction*> TakeRecorderController::keyCommands() const
{
    return {command(u"togglePlay"_s), command(u"record"_s), command(u"close"_s)};
}

// ---- Flows ------------------------------------------------------------------------------------

QCoro::Task<bool> TakeRecorderController::startSession()
{
    // Makes repeated calls cheap: maybeAutoStart opens the session, and startRecording then asks
    // again and passes straight through.
    if (m_sessionReady) {
        co_return true;
    }
    if (m_disposed || !m_dependencies.recorder) {
        co_return false;
    }
    QPointer<TakeRecorderController> self(this);
    const std::shared_ptr<FilmTakeRecorder> recorder = m_dependencies.recorder;
    // The outcome is noted in locals and handled after the try, because co_await is not allowed
    // inside a catch block. The recording and stopping flows below do the same.
    QString failure;
    int durationMs = ScreenMessage::kDefaultDurationMs;
    bool started = false;
    try {
        co_await recorder->startSession(m_dependencies.captureStage);
        started = true;
    } catch (const HostChannelError& error) {
        // A refusal shows the host's own words without the failure prefix, and for longer than
        // other messages.
        if (error.code() == u"declined"_s) {
            failure = error.message().isEmpty() ? QString::fromUtf16(kDeclined) : error.message();
            durationMs = ScreenMessage::kLongDurationMs;
        } else {
            failure = QString::fromUtf16(kSessionFailed) + hostText(error);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf16(kSessionFailed) + QString::fromUtf8(error.what());
    }
    if (!self || m_disposed) {
        // The screen closed meanwhile: nothing of this session may stay running.
        if (started) {
            co_await stopSessionOf(recorder);
        }
        co_return false;
    }
    if (!started) {
        if (isShown()) {
            showMessage(failure, durationMs);
        }
        co_return false;
    }
    m_sessionReady = true;
    emit stateChanged();
    co_return true;
}

QCoro::Task<void> TakeRecorderController::startRecording()
{
    if (m_phase != Phase::idle || m_disposed || !m_dependencies.recorder) {
        co_return;
    }
    QPointer<TakeRecorderController> self(this);
    const std::shared_ptr<FilmTakeRecorder> recorder = m_dependencies.recorder;
    // Set before the first wait: it blocks a second press and gives onCaptureEnded a phase to
    // reset if the capture ends meanwhile.
    setPhase(Phase::starting);
    const bool ready = co_await startSession();
    if (!self) {
        co_return;
    }
    if (!ready) {
        // The phase is tested again because the end of the capture may already have put it back to
        // idle.
        if (isShown() && m_phase == Phase::starting) {
            setPhase(Phase::idle);
        }
        co_return;
    }
    const QString name = m_dependencies.tape.id + u"_"_s + currentItem().fileKey();
    QString path;
    QString failure;
    bool opened = false;
    try {
        path = co_await recorder->newTakePath(name);
        // No take has been started yet, so there is nothing to drop. A close during startTake is
        // handled below, where opened tells whether a take has to be abandoned.
        if (!self || m_disposed) {
            co_return;
        }
        co_await recorder->startTake(path);
        opened = true;
    } catch (const HostChannelError& error) {
        failure = QString::fromUtf16(kStartFailed) + hostText(error);
    } catch (const std::exception& error) {
        failure = QString::fromUtf16(kStartFailed) + QString::fromUtf8(error.what());
    }
    if (!self || m_disposed) {
        if (opened) {
            co_await abandonTake(recorder, path);
        }
        co_return;
    }
    if (!opened) {
        if (isShown() && m_phase == Phase::starting) {
            setPhase(Phase::idle);
            showMessage(failure);
        }
        co_return;
    }
    if (m_phase != Phase::starting) {
        // The capture ended meanwhile; the host has dropped the take.
        co_await recorder->discard(path);
        co_return;
    }
    // Kept so that stopRecording can discard the file if the host fails to finish the take.
    m_recordingPath = path;
    setPhase(Phase::recording);
}

QCoro::Task<void> TakeRecorderController::stopRecording()
{
    if (m_phase != Phase::recording || !m_dependencies.recorder) {
        co_return;
    }
    QPointer<TakeRecorderController> self(this);
    const std::shared_ptr<FilmTakeRecorder> recorder = m_dependencies.recorder;
    // Leaving the recording phase before the wait keeps a second press of the key from stopping
    // twice.
    setPhase(Phase::stopping);
    m_stage->pause();
    std::optional<RecordedTake> take;
    QString failure;
    // Marks the failures after which the recorded file is discarded: an error reported by the
    // host, or a stop whose file is missing. After other exceptions the file is left where it is.
    bool hostFailed = false;
    try {
        take = co_await recorder->stopTake();
    } catch (const HostChannelError& error) {
        hostFailed = true;
        failure = error.code() == u"empty"_s ? QString::fromUtf16(kNothingCaptured)
                                             : QString::fromUtf16(kStopFailed) + hostText(error);
    } catch (const std::exception& error) {
        failure = QString::fromUtf16(kStopFailed) + QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    // Taken out of the member before the next wait, so that the path of a finished recording does
    // not linger there.
    const std::optional<QString> recordingPath = m_recordingPath;
    m_recordingPath.reset();
    if (take && (take->path.isEmpty() || !FilmTakeRecorder::fileExists(take->path))) {
        // A stop that names no file leaves nothing to preview or keep.
        hostFailed = true;
        failure = QString::fromUtf16(kNoFile);
        take.reset();
    }
    if (hostFailed && recordingPath) {
        co_await recorder->discard(*recordingPath);
        if (!self) {
            co_return;
        }
    }
    if (!take) {
        if (isShown() && m_phase == Phase::stopping) {
            setPhase(Phase::idle);
            showMessage(failure);
        }
        co_return;
    }
    FilmTakeRecorder::FilePlayer file = recorder->filePlayer(take->path);
    std::unique_ptr<platform::VideoPlayer> preview = std::move(file.player);
    if (preview) {
        platform::VideoPlayer* opening = preview.get();
        // A take that cannot be opened is only logged. The flow still reaches preview, where the
        // take can be kept or recorded again.
        const bool opened = co_await opening->open(file.address);
        if (!self) {
            co_return;
        }
        if (!opened) {
            platform::logLine(u"[TakeRecorderScreen] opening the take failed: "_s + opening->errorText());
        }
    }
    if (!isShown() || m_phase != Phase::stopping) {
        // The take stays on disk, unkept.
        co_return;
    }
    if (preview) {
        // The ticks are connected here, after opening, so they reach the view only for a preview
        // that is really shown.
        preview->setLooping(false);
        connect(preview.get(), &platform::VideoPlayer::tick, this, &TakeRecorderController::stateChanged);
    }
    // Take and player are in place before the phase changes, because setPhase emits stateChanged
    // and listeners then read them, for instance through previewTitle().
    m_pendingTake = take;
    m_preview = std::move(preview);
    setPhase(Phase::preview);
    if (m_preview) {
        m_preview->play();
    }
}

QCoro::Task<void> TakeRecorderController::keepTake()
{
    // Only from preview: a lingering "Try again" neither queues twice nor files a take under
    // another item.
    if (m_phase != Phase::preview || !m_pendingTake) {
        co_return;
    }
    QPointer<TakeRecorderController> self(this);
    // Item, name and take are copied before the first wait, since the members may be gone when the
    // upload has been queued.
    const RecorderItem item = currentItem();
    const QString name = itemName();
    const RecordedTake take = *m_pendingTake;
    // With the file gone there is nothing left to keep, so the flow returns to idle instead of
    // staying in preview.
    if (!FilmTakeRecorder::fileExists(take.path)) {
        m_pendingTake.reset();
        releasePreview();
        setPhase(Phase::idle);
        showMessage(QString::fromUtf16(kTakeGone));
        co_return;
    }
    setPhase(Phase::uploading);
    FilmUploadManager::TakeUpload upload;
    upload.teamId = m_dependencies.teamId;
    upload.tapeId = m_dependencies.tape.id;
    // An item without a cut is filed under its section.
    if (item.cut) {
        upload.cutId = item.cut->id;
    } else {
        upload.sectionId = item.section.id;
    }
    upload.order = m_index;
    upload.title = m_dependencies.tape.displayTitle() + u" · "_s + name;
    upload.filePath = take.path;
    // "/takes/a.mov" gives "a.mov". Without a slash lastIndexOf returns -1, the cut starts at 0
    // and the whole path is the name.
    upload.fileName = take.path.mid(take.path.lastIndexOf(u'/') + 1);
    upload.sizeBytes = take.sizeBytes;
    upload.modifiedMs = take.modifiedMs;

    KeepBookkeeping bookkeeping;
    bookkeeping.backend = m_dependencies.backend;
    bookkeeping.teamId = m_dependencies.teamId;
    bookkeeping.path = take.path;
    const QString key = item.fileKey();
    // Decides which take the new one replaces. Suppose an item came with take P and then A and B
    // are kept in turn: A replaces P, and B replaces A but leaves P alone, since it was dealt with
    // when A was kept. A kept take without a take id leaves nothing to delete.
    if (!m_keptKeys.contains(key)) {
        const auto& earlier = item.cut ? m_dependencies.takeByCut : m_dependencies.introBySection;
        const auto found = earlier.constFind(item.cut ? item.cut->id : item.section.id);
        if (found != earlier.cend()) {
            bookkeeping.previous = *found;
        }
    } else if (const auto here = m_keptHere.constFind(key); here != m_keptHere.cend() && here->takeId) {
        // Built from what was remembered at the earlier keep: only the id, team and video are
        // filled in.
        FilmTapeTake replaced;
        replaced.id = *here->takeId;
        replaced.teamId = m_dependencies.teamId;
        replaced.videoId = here->videoId;
        bookkeeping.keptHere = replaced;
        bookkeeping.keptHereJobId = here->jobId;
    }

    const auto enqueue = m_dependencies.backend.enqueueTakeUpload;
    // Holds the function and the upload by value, so it can be called again for a retry and needs
    // nothing of the controller.
    const std::function<QCoro::Task<UploadJob>()> run = [enqueue, upload] { return enqueue(upload); };
    std::optional<UploadJob> job;
    KeepFailure failure;
    try {
        if (!enqueue) {
            throw std::runtime_error("no upload queue");
        }
        // An upload exception lets the view offer another try. Other failures, such as a missing
        // queue, are reported without that offer.
        job = co_await retryUploadStart<UploadJob>(run, m_dependencies.retryTimers);
    } catch (const FilmUploadException& error) {
        failure.text = QString::fromUtf16(kSaveFailed) + describeUploadFailure(error.code(), error.message(), error.details());
        failure.canRetry = true;
    } catch (const std::exception& error) {
        failure.text = QString::fromUtf16(kSaveFailed) + QString::fromUtf8(error.what());
    }
    if (!job) {
        if (self && isShown()) {
            // The pending take and its file stay: the coach keeps again or retakes.
            setPhase(Phase::preview);
            emit keepFailed(failure);
        }
        co_return;
    }
    bookkeeping.job = *job;
    // Runs to its end even when the screen goes meanwhile (a sign-out): the take stays queued.
    co_await finishKeep(bookkeeping);
    if (!self) {
        co_return;
    }
    // Noted before the test for a visible screen, because the take is queued either way and a
    // later keep of this item has to replace it.
    m_keptKeys.insert(key);
    m_keptHere.insert(key, KeptHere{job->id, job->takeId, job->videoId, take.path});
    m_pendingTake.reset();
    releasePreview();
    if (!isShown()) {
        co_return;
    }
    // go() does not touch the phase, so idle has to be set first, or the next item could not be
    // recorded.
    setPhase(Phase::idle);
    showMessage(QString::fromUtf16(kSaved) + name, ScreenMessage::kShortDurationMs);
    if (hasNext()) {
        go(m_index + 1);
    } else {
        finish(true);
    }
}

QCoro::Task<void> TakeRecorderController::retakeTake()
{
    if (m_phase != Phase::preview) {
        co_return;
    }
    QPointer<TakeRecorderController> self(this);
    const std::optional<RecordedTake> take = m_pendingTake;
    // Cleared before the wait, so that a keep during the discard finds no pending take. The
    // preview is released first because its player has the file open that is about to be
    // discarded.
    m_pendingTake.reset();
    releasePreview();
    if (take && m_dependencies.recorder) {
        const std::shared_ptr<FilmTakeRecorder> recorder = m_dependencies.recorder;
        co_await recorder->discard(take->path);
        if (!self) {
            co_return;
        }
    }
    // The phase stays at preview until the discard has ended, which keeps a new recording from
    // starting in between.
    if (isShown()) {
        setPhase(Phase::idle);
    }
}

QCoro::Task<void> TakeRecorderController::closeFlow()
{
    if (!canLeave() || m_closing) {
        co_return;
    }
    if (m_phase == Phase::preview && m_pendingTake) {
        // With no way to ask, the screen stays open rather than dropping the take unasked.
        if (m_prompts == nullptr) {
            co_return;
        }
        QPointer<TakeRecorderController> self(this);
        ConfirmPrompt prompt;
        prompt.title = u"Discard this take?"_s;
        prompt.message = u"It hasn't been kept, so it won't be uploaded."_s;
        prompt.actionText = u"Discard"_s;
        prompt.destructive = true;
        const bool discard = co_await m_prompts->confirm(prompt);
        // The take may have been kept while the question was open; the phase is then no longer
        // preview, and the answer no longer applies.
        if (!self || !discard || !isShown() || m_phase != Phase::preview) {
            co_return;
        }
        co_await retakeTake();
        if (!self) {
            co_return;
        }
    }
    // Tells the opener whether at least one take was kept, not how the screen was left.
    finish(hasKeptAny());
}

QCoro::Task<void> TakeRecorderController::loadCurrentItem()
{
    QPointer<TakeRecorderController> self(this);
    const bool reached = co_await m_stage->loadItem(currentItem());
    if (!self || !isShown()) {
        co_return;
    }
    emit stateChanged();
    // Recording starts by itself only after a load that reports success.
    if (reached) {
        co_await maybeAutoStart();
    }
}

QCoro::Task<void> TakeRecorderController::maybeAutoStart()
{
    if (m_autoStartTried || !isShown()) {
        co_return;
    }
    // Raised before the wait, so there is one attempt per controller even if the session fails.
    // Later items wait for the record key.
    m_autoStartTried = true;
    QPointer<TakeRecorderController> self(this);
    // The session is opened while the phase is still idle; startRecording then checks the phase
    // itself and does nothing if a recording has begun meanwhile.
    const bool ready = co_await startSession();
    if (self && ready && isShown()) {
        co_await startRecording();
    }
}

void TakeRecorderController::onCaptureEnded(const QString& message)
{
    if (!isShown()) {
        return;
    }
    platform::logLine(u"[TakeRecorderScreen] capture ended: "_s + message);
    const Phase was = m_phase;
    // Makes the next startSession open a new session instead of trusting the one that ended.
    m_sessionReady = false;
    // Going to idle is also the signal to a waiting startRecording: it finds the phase is no
    // longer starting, discards its path and does not enter recording.
    if (was == Phase::starting || was == Phase::recording) {
        // The host has already dropped that take's file.
        m_recordingPath.reset();
        setPhase(Phase::idle);
        showMessage(QString::fromUtf16(kCaptureEnded));
    } else {
        // A take stopping, previewed or being kept stays as it is.
        emit stateChanged();
    }
}

void TakeRecorderController::setWindowHidden(bool hidden)
{
    if (hidden) {
        m_backgrounded = true;
        m_stage->pause();
        return;
    }
    // Being shown without an earlier hide, as when the window first appears, must not open a
    // session.
    if (!m_backgrounded) {
        return;
    }
    m_backgrounded = false;
    // Reopens a session that ended while the window was hidden. Only the session comes back: the
    // phase is untouched, so no recording starts by itself.
    if (!m_sessionReady && isShown() && m_started) {
        detach(startSession(), QString::fromUtf16(kSessionFailed));
    }
}
