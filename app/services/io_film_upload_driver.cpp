/*
 * Runs film uploads inside the process and keeps their jobs in a file. start resolves the file
 * path and launch registers one FilmMobileUpload per job id, whose callbacks update the committed
 * offsets, the stored job and the listeners. The job file is read once, on first need, and written
 * whole afterwards. Restart, pause, cancel and the end of a run all go through dropUploader, after
 * which reports of the old run are ignored.
 */
#include "io_film_upload_driver.h"

#include <app/services/film_mobile_upload.h>

#include <platform/clock.h>
#include <platform/log.h>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

// `m_file` takes its path from `m_options`, not from the moved-from parameter, so `m_options` must
// stay declared before it in the class.
IoFilmUploadDriver::IoFilmUploadDriver(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_file(m_options.jobsFilePath)
{
    if (m_options.clock == nullptr) {
        m_options.clock = &platform::Clock::system();
    }
}

IoFilmUploadDriver::~IoFilmUploadDriver()
{
    for (const QPointer<FilmMobileUpload>& uploader : std::as_const(m_uploaders)) {
        if (uploader) {
            uploader->cancel();
            uploader->deleteLater();
        }
    }
}

void IoFilmUploadDriver::setListeners(DoneListener done, FailedListener failed, ProgressListener progress)
{
    m_done = std::move(done);
    m_failed = std::move(failed);
    m_progress = std::move(progress);
}

void IoFilmUploadDriver::ensureStoredRead()
{
    if (m_storedRead) {
        return;
    }
    m_storedRead = true;
    const UploadJobsFile::Contents contents = m_file.read(m_options.clock->nowMs());
    for (const UploadJob& job : contents.jobs) {
        // For a repeated id the first position and the last contents are kept, so `m_storedOrder`
        // names each stored job once.
        if (!m_stored.contains(job.id)) {
            m_storedOrder.append(job.id);
        }
        m_stored.insert(job.id, job);
    }
    if (contents.problem) {
        m_loadProblem = *contents.problem;
        platform::logLine(u"[FilmUploadManager] jobs.json could not be read whole ("_s + *contents.problem + u"); kept as "_s
                          + (contents.keptAs.isEmpty() ? u"nothing (the copy failed)"_s : contents.keptAs));
    }
}

void IoFilmUploadDriver::writeStored()
{
    // Before the file has been read the map is empty, and writing it would wipe the stored jobs.
    if (!m_storedRead) {
        return;
    }
    QList<UploadJob> jobs;
    jobs.reserve(m_storedOrder.size());
    for (const QString& id : std::as_const(m_storedOrder)) {
        jobs.append(m_stored.value(id));
    }
    // A failed write is left for the next change, which writes everything again.
    m_file.write(jobs);
}

QCoro::Task<QList<UploadJob>> IoFilmUploadDriver::loadJobs()
{
    ensureStoredRead();
    QList<UploadJob> jobs;
    for (const QString& id : std::as_const(m_storedOrder)) {
        jobs.append(rehydrate(m_stored.value(id)));
    }
    co_return jobs;
}

QCoro::Task<QHash<QString, FilmUploadDriver::NativeStatus>> IoFilmUploadDriver::nativeStatus()
{
    co_return {};
}

QCoro::Task<void> IoFilmUploadDriver::saveJob(UploadJob job)
{
    ensureStoredRead();
    if (!m_stored.contains(job.id)) {
        m_storedOrder.append(job.id);
    }
    m_stored.insert(job.id, job);
    writeStored();
    co_return;
}

QCoro::Task<void> IoFilmUploadDriver::deleteJob(UploadJob job)
{
    ensureStoredRead();
    if (m_stored.remove(job.id) > 0) {
        m_storedOrder.removeAll(job.id);
    }
    writeStored();
    co_return;
}

void IoFilmUploadDriver::persistCommitted(const QString& id, qint64 offset)
{
    // The stored offset only grows: with 800 stored, a report of 500 is ignored. A job that is not
    // stored is not added, so a late report cannot bring back a deleted one.
    const auto it = m_stored.find(id);
    if (it == m_stored.end() || it->bytesSent >= offset) {
        return;
    }
    UploadJob::Changes changes;
    changes.bytesSent = offset;
    changes.updatedAtMs = m_options.clock->nowMs();
    *it = it->copyWith(changes);
    writeStored();
}

void IoFilmUploadDriver::dropUploader(const QString& id)
{
    const QPointer<FilmMobileUpload> uploader = m_uploaders.take(id);
    if (uploader) {
        uploader->cancel();
        // It may be inside one of its own callbacks right now.
        uploader->deleteLater();
    }
}

QCoro::Task<void> IoFilmUploadDriver::start(UploadJob job)
{
    if (!job.filePath) {
        throw std::runtime_error("no file path");
    }
    dropUploader(job.id);
    // Seeds the offset that onError reports if the run fails before committing anything.
    m_committed.insert(job.id, job.bytesSent);
    QString path = *job.filePath;
    if (job.bookmark) {
        QPointer<IoFilmUploadDriver> self(this);
        std::optional<QString> reopened;
        if (m_options.accessSource) {
            // A plain statement: this compiler mishandles co_await inside a conditional operator.
            reopened = co_await m_options.accessSource(*job.bookmark);
        }
        // The driver may be destroyed while the file is being reopened, so no member may be
        // touched before this test.
        if (!self) {
            co_return;
        }
        // A bookmark that cannot be reopened, or no `accessSource` to do it, ends in the failed
        // listener; the plain file path is not tried instead.
        if (!reopened) {
            if (m_failed) {
                m_failed(job.id, QString::fromUtf16(kFileUnavailable), job.bytesSent);
            }
            co_return;
        }
        path = *reopened;
        // Another run of the job may have started while the file was being reopened.
        dropUploader(job.id);
    }
    launch(job, path);
}

void IoFilmUploadDriver::launch(const UploadJob& job, const QString& path)
{
    const QString id = job.id;
    const qint64 sizeBytes = job.sizeBytes;
    const qint64 startOffset = job.bytesSent;
    // The run these callbacks belong to, known once the transfer exists; its reports count only
    // while it is the job's current run.
    auto run = std::make_shared<QPointer<FilmMobileUpload>>();
    // False until `*run` is set below and again once dropUploader has removed or a newer run has
    // replaced the entry, so a replaced run cannot overwrite its successor's offsets.
    auto isCurrent = [this, id, run] { return !run->isNull() && m_uploaders.value(id) == *run; };
    FilmMobileUpload::Callbacks callbacks;
    callbacks.onCommitted = [this, id, isCurrent](qint64 offset) {
        if (!isCurrent()) {
            return;
        }
        m_committed.insert(id, offset);
        persistCommitted(id, offset);
    };
    callbacks.onProgress = [this, id, sizeBytes, isCurrent](double percent) {
        if (isCurrent() && m_progress) {
            // Turns percent into bytes: 25 percent of 2000 bytes is reported as 500.
            m_progress(id, std::llround(percent / 100.0 * static_cast<double>(sizeBytes)));
        }
    };
    callbacks.onDone = [this, id, isCurrent] {
        if (!isCurrent()) {
            return;
        }
        // The run is dropped before the listener is called, so the listener can start the same job
        // again without its new run being dropped here.
        dropUploader(id);
        if (m_done) {
            m_done(id);
        }
    };
    callbacks.onError = [this, id, startOffset, isCurrent](const QString& text) {
        if (!isCurrent()) {
            return;
        }
        dropUploader(id);
        if (m_failed) {
            // Reports the last committed offset, not the progress, because only committed bytes
            // are a point to resume from.
            m_failed(id, text, m_committed.value(id, startOffset));
        }
    };
    if (m_options.log) {
        callbacks.log = [log = m_options.log, id](const QString& line) { log(id, line); };
    }
    // The transfer starts on the next turn of the event loop, after it is registered here.
    auto* uploader = new FilmMobileUpload(path, job.uploadUrl, startOffset, std::move(callbacks), m_options.timers,
                                          m_options.trust, this);
    *run = uploader;
    m_uploaders.insert(id, uploader);
}

// Stops the transfer but keeps the committed offset and the stored job, whereas cancel also
// forgets the offset. Neither removes the stored job; deleteJob does that.
QCoro::Task<void> IoFilmUploadDriver::pause(UploadJob job)
{
    dropUploader(job.id);
    co_return;
}

QCoro::Task<void> IoFilmUploadDriver::cancel(UploadJob job)
{
    dropUploader(job.id);
    m_committed.remove(job.id);
    co_return;
}

QCoro::Task<std::optional<qint64>> IoFilmUploadDriver::queryCommittedOffset(UploadJob job)
{
    // Needs no running transfer: the job's upload address and size are enough to ask.
    return FilmMobileUpload::queryCommittedOffset(job.uploadUrl, job.sizeBytes, m_options.timers, m_options.trust);
}
