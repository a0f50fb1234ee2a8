/*
 * Keeps the upload jobs in m_jobs, with their ids in order of arrival in m_order, and moves them
 * between queued, uploading, paused, failed and done. An enqueue waits for the stored jobs, asks
 * the backend for an address, saves the job and starts the driver, which reports back through
 * onProgress, onDone and onFailed. The public calls find jobs with job(), which hides other users'
 * jobs; the driver's reports and the sign-out pause use stored(). Coroutines that touch members
 * after a wait hold a QPointer and test it first, since the manager may be deleted meanwhile.
 */
#include "film_upload_manager.h"

#include <app/models/json_codec.h>
#include <app/services/film_service_exception.h>
#include <app/services/film_upload_backend.h>
#include <app/services/film_upload_driver.h>

#include <platform/auth/auth_backend.h>
#include <platform/clock.h>
#include <platform/log.h>
#include <platform/well_formed_text.h>

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

FilmUploadManager::FilmUploadManager(std::unique_ptr<FilmUploadDriver> driver, FilmUploadBackend& backend,
                                     QObject* parent)
    : FilmUploadManager(std::move(driver), backend, Options(), parent)
{
}

FilmUploadManager::FilmUploadManager(std::unique_ptr<FilmUploadDriver> driver, FilmUploadBackend& backend,
                                     Options options, QObject* parent)
    : QObject(parent), m_driver(std::move(driver)), m_backend(backend), m_options(std::move(options))
{
    if (m_options.clock == nullptr) {
        m_options.clock = &platform::Clock::system();
    }
    m_saveTimer = m_options.timers ? m_options.timers() : qtTimerFactory()();
    if (m_options.auth != nullptr) {
        // An empty uid counts as nobody signed in, so m_user is either absent or a real id.
        const auto uidOf = [](const std::optional<platform::AuthUser>& user) {
            return user && !user->uid.isEmpty() ? std::optional(user->uid) : std::nullopt;
        };
        m_user = uidOf(m_options.auth->currentUser());
        connect(m_options.auth, &platform::AuthBackend::authStateChanged, this,
                [this, uidOf](const std::optional<platform::AuthUser>& user) { onUserChanged(uidOf(user)); });
    }
}

FilmUploadManager::~FilmUploadManager()
{
    m_saveTimer->stop();
}

qint64 FilmUploadManager::nowMs() const
{
    return m_options.clock->nowMs();
}

QList<UploadJob> FilmUploadManager::jobs() const
{
    QList<UploadJob> out;
    out.reserve(m_order.size());
    for (const QString& id : m_order) {
        const UploadJob& candidate = m_jobs[id];
        if (candidate.belongsTo(m_user)) {
            out.append(candidate);
        }
    }
    // The sort is stable, so jobs made in the same millisecond keep their order of arrival.
    std::stable_sort(out.begin(), out.end(),
                     [](const UploadJob& a, const UploadJob& b) { return a.createdAtMs > b.createdAtMs; });
    return out;
}

std::optional<UploadJob> FilmUploadManager::job(const QString& id) const
{
    std::optional<UploadJob> found = stored(id);
    return found && found->belongsTo(m_user) ? found : std::nullopt;
}

std::optional<UploadJob> FilmUploadManager::stored(const QString& id) const
{
    const auto it = m_jobs.constFind(id);
    return it == m_jobs.cend() ? std::nullopt : std::optional(*it);
}

std::optional<UploadJob> FilmUploadManager::jobForGame(const QString& gameId) const
{
    for (const UploadJob& candidate : jobs()) {
        // jobs() is sorted newest first, so the first match is the newest.
        if (candidate.gameId == gameId && !candidate.takeId) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QString> FilmUploadManager::loadProblem() const
{
    return m_driver->loadProblem();
}

void FilmUploadManager::put(const UploadJob& job)
{
    // The id is appended only the first time; replacing a job keeps its place and never lists it
    // twice.
    if (!m_jobs.contains(job.id)) {
        m_order.append(job.id);
    }
    m_jobs.insert(job.id, job);
}

void FilmUploadManager::remove(const QString& id)
{
    if (m_jobs.remove(id) > 0) {
        m_order.removeAll(id);
    }
}

QCoro::Task<void> FilmUploadManager::ensureLoaded()
{
    switch (m_loadState) {
    case LoadState::Loaded:
        co_return;
    case LoadState::Loading:
        co_await qCoro(this, &FilmUploadManager::loaded);
        co_return;
    case LoadState::NotStarted:
        break;
    }
    // Set before the first wait, so that a second caller arriving during the load takes the
    // Loading branch and waits for the signal instead of loading again.
    m_loadState = LoadState::Loading;
    co_await load();
}

QCoro::Task<void> FilmUploadManager::load()
{
    QPointer<FilmUploadManager> self(this);
    m_driver->setListeners([this](const QString& id) { onDone(id); },
                           [this](const QString& id, const QString& text, qint64 committed) { onFailed(id, text, committed); },
                           [this](const QString& id, qint64 bytes) { onProgress(id, bytes); });
    QList<UploadJob> stored;
    QHash<QString, FilmUploadDriver::NativeStatus> native;
    // A failure does not stop the load. If only nativeStatus throws, the jobs already read are
    // still used; if loadJobs throws, the queue starts empty. Either way the state reaches Loaded
    // and the loaded signal is sent, without which waiting callers would hang.
    try {
        stored = co_await m_driver->loadJobs();
        if (!self) {
            co_return;
        }
        native = co_await m_driver->nativeStatus();
    } catch (const std::exception& error) {
        platform::logLine(u"[FilmUploadManager] Loading the upload jobs failed: "_s + QString::fromUtf8(error.what()));
    }
    if (!self) {
        co_return;
    }
    for (const UploadJob& job : std::as_const(stored)) {
        put(job);
    }
    // The driver's own status overrides the stored offset and state, but only for jobs that were
    // read back; transfers with an unknown id are passed over.
    for (auto it = native.cbegin(); it != native.cend(); ++it) {
        if (m_jobs.contains(it.key())) {
            UploadJob::Changes changes;
            changes.bytesSent = it->bytesSent;
            changes.state = it->state;
            put(m_jobs.value(it.key()).copyWith(changes));
        }
    }
    // Set before the signals, so that a slot calling ensureLoaded returns at once.
    m_loadState = LoadState::Loaded;
    emit changed();
    emit loaded();
    resumePaused([this](const UploadJob& job) { return job.belongsTo(m_user); });
}

template <typename Which>
void FilmUploadManager::resumePaused(Which which)
{
    // Iterates over a copy, because a resume runs at once up to its first wait and may lead to
    // m_order being changed.
    const QStringList order = m_order;
    for (const QString& id : order) {
        const UploadJob job = m_jobs.value(id);
        if (job.state == UploadJobState::paused && job.filePath && !job.error && which(job)) {
            resumeInBackground(id);
        }
    }
}

void FilmUploadManager::onUserChanged(const std::optional<QString>& uid)
{
    if (uid == m_user) {
        return;
    }
    // m_user changes before anything is paused, so the previous user's jobs are already hidden
    // from job(). That is why the pause goes through pauseForSignOut and not pause, which would
    // find nothing.
    const std::optional<QString> previous = std::exchange(m_user, uid);
    if (m_loadState == LoadState::Loaded) {
        // The load resumes what the user then signed in may run; until it has run, nothing runs.
        for (const QString& id : std::as_const(m_order)) {
            const UploadJob& job = m_jobs[id];
            const bool running = job.state == UploadJobState::uploading || job.state == UploadJobState::queued;
            // The uid is compared directly, so a job without a user is not paused when somebody
            // signs out.
            if (previous && job.uid == previous && running) {
                inBackground(&FilmUploadManager::pauseForSignOut, id, "Pausing");
            }
        }
    }
    emit changed();
    if (m_loadState == LoadState::Loaded && m_user) {
        // Again an exact uid match, unlike the belongsTo test in load: a sign-in takes up just the
        // jobs queued by this user.
        resumePaused([this](const UploadJob& job) { return job.uid == m_user; });
    }
}

void FilmUploadManager::resumeInBackground(const QString& id)
{
    inBackground(&FilmUploadManager::resume, id, "Resuming");
}

void FilmUploadManager::inBackground(QCoro::Task<void> (FilmUploadManager::*step)(QString), const QString& id,
                                     const char* what)
{
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would live in the local `run` and be gone once this
    // function returns, while the coroutine may still be waiting.
    auto run = [](QPointer<FilmUploadManager> manager, QCoro::Task<void> (FilmUploadManager::*action)(QString),
                  QString jobId, QString doing) -> QCoro::Task<void> {
        try {
            if (manager) {
                co_await (manager.data()->*action)(jobId);
            }
        } catch (const std::exception& error) {
            platform::logLine(u"[FilmUploadManager] "_s + doing + u" upload "_s + jobId + u" failed: "_s
                              + QString::fromUtf8(error.what()));
        }
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on after its
    // Task object is destroyed. Nobody would see an exception, which is why the lambda catches and
    // logs it.
    run(this, step, id, QString::fromLatin1(what));
}

QCoro::Task<UploadJob> FilmUploadManager::enqueueGameUpload(GameUpload upload)
{
    FilmUploadRequest request;
    request.assetType = u"game"_s;
    request.fileName = upload.fileName;
    request.sizeBytes = upload.sizeBytes;
    request.teamId = upload.teamId;
    request.title = upload.gameTitle;
    // An empty game id is left out of the request, while the job keeps it as an empty string.
    if (!upload.gameId.isEmpty()) {
        request.gameId = upload.gameId;
    }
    UploadJob job;
    // The owner is fixed before the first wait, so a change of user while the address is being
    // fetched does not give the job to somebody else.
    job.uid = m_user;
    job.gameId = upload.gameId;
    job.filePath = upload.filePath;
    job.bookmark = upload.bookmark;
    return enqueueRequested(std::move(request), std::move(job), upload.modifiedMs);
}

QCoro::Task<UploadJob> FilmUploadManager::enqueueTakeUpload(TakeUpload upload)
{
    FilmUploadRequest request;
    request.assetType = u"take"_s;
    request.fileName = upload.fileName;
    request.sizeBytes = upload.sizeBytes;
    request.teamId = upload.teamId;
    request.title = upload.title;
    request.tapeId = upload.tapeId;
    request.cutId = upload.cutId;
    request.sectionId = upload.sectionId;
    request.order = upload.order;
    UploadJob job;
    job.uid = m_user;
    job.filePath = upload.filePath;
    job.tapeId = upload.tapeId;
    return enqueueRequested(std::move(request), std::move(job), upload.modifiedMs);
}

QCoro::Task<UploadJob> FilmUploadManager::enqueueRequested(FilmUploadRequest request, UploadJob job, qint64 modifiedMs)
{
    QPointer<FilmUploadManager> self(this);
    // A text the jobs file could not keep is refused before anything is asked for or stored.
    job.fileName = request.fileName;
    job.gameTitle = request.title;
    QString refusal;
    // Only the refusal text matters here; the encoded job is thrown away. The loop below then
    // checks the identifiers that go into the request, and the first fault found is the one
    // reported.
    encodeJson(job, &refusal);
    for (const std::optional<QString>& text :
         {std::optional<QString>(request.teamId), request.tapeId, request.cutId, request.sectionId}) {
        if (refusal.isEmpty() && text && !platform::WellFormedText::isWellFormed(*text)) {
            refusal = u"an identifier "_s + platform::WellFormedText::fault(*text);
        }
    }
    if (!refusal.isEmpty()) {
        throw FilmServiceException(FilmServiceException::Kind::Argument, u"invalid-argument"_s,
                                   u"The upload can't be queued: "_s + refusal);
    }
    // New jobs wait for the load, so the stored jobs are put into the queue before them and cannot
    // overwrite them.
    co_await ensureLoaded();
    if (!self) {
        throw std::runtime_error("the upload queue is gone");
    }
    // Nothing has been put or saved yet, so an exception from the backend leaves the queue as it
    // was.
    const FilmUploadTarget target = co_await m_backend.createFilmUploadUrl(request);
    if (!self) {
        throw std::runtime_error("the upload queue is gone");
    }
    // The video id names the job when there is one, otherwise the upload id does. With no videoId
    // and uploadId "u1" the job's id is "u1" and its videoId is empty, which later makes cancel
    // skip the video's deletion.
    job.id = target.videoId.value_or(target.uploadId);
    job.teamId = target.teamId;
    job.videoId = target.videoId.value_or(QString());
    job.uploadUrl = target.uploadUrl;
    job.sizeBytes = request.sizeBytes;
    job.fingerprint = fileFingerprint(modifiedMs, request.fileName, request.sizeBytes);
    if (request.assetType == u"take"_s) {
        job.takeId = target.takeId;
    }
    job.createdAtMs = job.updatedAtMs = nowMs();
    UploadJob made = co_await enqueue(job);
    co_return made;
}

QCoro::Task<UploadJob> FilmUploadManager::enqueue(UploadJob job)
{
    QPointer<FilmUploadManager> self(this);
    put(job);
    // The job is saved before its transfer starts, so a process that ends in between still finds
    // it at the next load.
    co_await m_driver->saveJob(job);
    if (!self) {
        co_return job;
    }
    emit changed();
    co_await startJob(job);
    co_return job;
}

QCoro::Task<void> FilmUploadManager::startJob(UploadJob job)
{
    QPointer<FilmUploadManager> self(this);
    UploadJob::Changes changes;
    changes.state = UploadJobState::uploading;
    changes.clearError = true;
    changes.updatedAtMs = nowMs();
    const UploadJob running = job.copyWith(changes);
    put(running);
    co_await m_driver->saveJob(running);
    if (!self) {
        co_return;
    }
    emit changed();
    QString failure;
    try {
        co_await m_driver->start(running);
    } catch (const std::exception& error) {
        // A failed start does not reach the caller; it is turned into a failed job below, so
        // enqueue still returns normally.
        failure = QString::fromUtf8(error.what());
    }
    if (self && !failure.isEmpty()) {
        onFailed(running.id, failure, running.bytesSent);
    }
}

// The id is passed by value here and in the other steps, because a coroutine that waits would
// otherwise hold a reference to a string its caller may have destroyed.
QCoro::Task<void> FilmUploadManager::pause(QString id)
{
    if (job(id)) {
        co_await pauseJob(id);
    }
}

QCoro::Task<void> FilmUploadManager::pauseForSignOut(QString id)
{
    QPointer<FilmUploadManager> self(this);
    co_await pauseJob(id);
    // Its user came back while the transfer was being stopped: it goes on as a sign-in would have.
    const auto paused = self ? stored(id) : std::nullopt;
    if (paused && m_user && paused->uid == m_user && paused->state == UploadJobState::paused) {
        co_await resume(id);
    }
}

QCoro::Task<void> FilmUploadManager::pauseJob(QString id)
{
    QPointer<FilmUploadManager> self(this);
    const auto current = stored(id);
    // Only a running or queued job can be paused; a failed or done one keeps its state.
    if (!current || (current->state != UploadJobState::uploading && current->state != UploadJobState::queued)) {
        co_return;
    }
    co_await m_driver->pause(*current);
    // The job may have been cancelled while the driver was stopping, and putting it back would
    // revive it.
    if (!self || !m_jobs.contains(id)) {
        co_return;
    }
    UploadJob::Changes changes;
    changes.state = UploadJobState::paused;
    changes.updatedAtMs = nowMs();
    // Read anew and not taken from `current`, so that progress reported during the stop is kept:
    // an offset of 40 at the start that has moved to 55 stays 55.
    const UploadJob paused = m_jobs.value(id).copyWith(changes);
    put(paused);
    co_await m_driver->saveJob(paused);
    if (self) {
        emit changed();
    }
}

QCoro::Task<void> FilmUploadManager::resume(QString id)
{
    QPointer<FilmUploadManager> self(this);
    const auto current = job(id);
    // A failed job passes this test too, so resume also serves as the retry; startJob clears its
    // error.
    if (!current || current->state == UploadJobState::done) {
        co_return;
    }
    const std::optional<qint64> held = co_await m_driver->queryCommittedOffset(*current);
    // The job may have been cancelled, dismissed or finished while the service was asked.
    const auto now = self ? job(id) : std::nullopt;
    if (!now || now->state == UploadJobState::done) {
        co_return;
    }
    // The service's answer wins even when it is lower than our own count, which is used only when
    // the service gives none.
    const qint64 offset = held.value_or(now->bytesSent);
    // With a size of 1000, a held offset of 400 restarts the transfer from 400, and 1000 marks the
    // job done without a transfer. A size below 1 always starts, since 0 < 0 would otherwise count
    // an upload of unrecorded size as finished.
    if (offset < now->sizeBytes || now->sizeBytes < 1) {
        UploadJob::Changes changes;
        changes.bytesSent = offset;
        co_await startJob(now->copyWith(changes));
    } else {
        onDone(id);
    }
}

QCoro::Task<void> FilmUploadManager::cancel(QString id)
{
    QPointer<FilmUploadManager> self(this);
    const auto current = job(id);
    if (!current) {
        co_return;
    }
    // Removed before the driver is asked, so that late reports and a resume still waiting find no
    // job and do nothing. The steps below work on the copy in `current`.
    remove(id);
    emit changed();
    co_await m_driver->cancel(*current);
    if (!self) {
        co_return;
    }
    co_await m_driver->deleteJob(*current);
    if (!self || current->state == UploadJobState::done || current->uploadToken || current->videoId.isEmpty()) {
        co_return;
    }
    try {
        co_await m_backend.deleteVideo(current->teamId, current->videoId);
    } catch (const std::exception&) {
        // Best effort: the film room lets the coach remove the video by hand.
    }
}

QCoro::Task<void> FilmUploadManager::dismiss(QString id)
{
    QPointer<FilmUploadManager> self(this);
    const auto current = job(id);
    if (!current) {
        co_return;
    }
    // Removed first for the same reason as in cancel, though changed is sent only after the stored
    // copy is deleted.
    remove(id);
    co_await m_driver->cancel(*current);
    if (!self) {
        co_return;
    }
    co_await m_driver->deleteJob(*current);
    if (self) {
        emit changed();
    }
}

void FilmUploadManager::onProgress(const QString& id, qint64 bytes)
{
    const auto current = stored(id);
    // Only a running job moves: a late report of a run that was paused, failed or finished in the
    // meantime must not set it back to uploading.
    if (!current || current->state != UploadJobState::uploading || bytes < current->bytesSent) {
        return;
    }
    UploadJob::Changes changes;
    changes.bytesSent = bytes;
    changes.state = UploadJobState::uploading;
    changes.updatedAtMs = nowMs();
    put(current->copyWith(changes));
    emit changed();
    // A running timer is left alone, because restarting it at each report would put the save off
    // for as long as reports keep coming.
    if (!m_saveTimer->isActive()) {
        QPointer<FilmUploadManager> self(this);
        m_saveTimer->start(kProgressSaveDelayMs, [self, id] {
            if (!self) {
                return;
            }
            // The job is looked up when the timer fires, so reports of 10 and then 30 within the
            // delay store 30. A done job is skipped: onDone has deleted its stored copy, and
            // saving would bring it back.
            const auto latest = self->stored(id);
            if (latest && latest->state != UploadJobState::done) {
                self->m_driver->saveJob(*latest);
            }
        });
    }
}

void FilmUploadManager::onDone(const QString& id)
{
    // Found through stored(), so a transfer that ends after its user signed out is still recorded.
    const auto current = stored(id);
    if (!current) {
        return;
    }
    UploadJob::Changes changes;
    changes.bytesSent = current->sizeBytes;
    changes.state = UploadJobState::done;
    changes.clearError = true;
    changes.updatedAtMs = nowMs();
    const UploadJob done = current->copyWith(changes);
    put(done);
    // Only the stored copy goes; the job stays in memory as done, still listed until it is
    // cancelled or dismissed.
    m_driver->deleteJob(done);
    emit changed();
}

void FilmUploadManager::onFailed(const QString& id, const QString& text, qint64 committedBytes)
{
    const auto current = stored(id);
    if (!current) {
        return;
    }
    UploadJob::Changes changes;
    // The offset never moves back on a failure: 500 sent and 300 reported keeps 500.
    changes.bytesSent = std::max(current->bytesSent, committedBytes);
    changes.state = UploadJobState::failed;
    changes.error = text;
    changes.updatedAtMs = nowMs();
    const UploadJob failed = current->copyWith(changes);
    put(failed);
    m_driver->saveJob(failed);
    emit changed();
}
