#pragma once

#include <app/models/film/upload_job.h>
#include <app/services/cloud_timeout.h>
#include <app/services/film_upload_target.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class AuthBackend;
class Clock;
} // namespace platform

class FilmUploadBackend;
class FilmUploadDriver;
class TimerSource;

// The film room's one upload queue for game film and recorded takes. It asks the film service
// for an upload address, keeps each upload as an UploadJob, runs each job's transfer through the
// driver and notifies (changed) after every change, so that upload rows redraw.
//
// Uploads survive the end of the process: the first ensureLoaded reads the stored jobs back,
// jobs that were queued or uploading come back paused, and paused jobs that still know their
// file and have no error resume by themselves from what the video service holds. The stored
// jobs always hold the highest offset the service confirmed; progress is stored at most every
// 3 s. Jobs do not wait for each other: each enqueue and resume starts its transfer at once.
//
// Each job belongs to the user who queued it (jobs stored before jobs had users belong to every
// user). Only the signed-in user's jobs are listed, run and resumed; signing out pauses that
// user's transfers, and their paused jobs resume as at start-up when they sign in again.
//
// One instance serves the application (the root view's registry keeps it); everything runs on
// the event loop.
class FilmUploadManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kProgressSaveDelayMs = 3000;

    struct Options {
        const platform::Clock* clock = nullptr; // the system clock when null
        TimerFactory timers;                    // the progress save timer (real when empty)
        // Whose jobs are listed and run; it must outlive the manager. Without it nobody is signed
        // in and only jobs of nobody are seen.
        platform::AuthBackend* auth = nullptr;
    };

    struct GameUpload {
        std::optional<QString> bookmark;
        QString fileName;
        QString filePath;
        QString gameId; // may be empty
        QString gameTitle;
        qint64 modifiedMs = 0;
        qint64 sizeBytes = 0;
        QString teamId;
    };

    struct TakeUpload {
        std::optional<QString> cutId; // none for a section intro
        QString fileName;
        QString filePath;
        QString title;
        qint64 modifiedMs = 0;
        qint64 order = 0;
        std::optional<QString> sectionId;
        qint64 sizeBytes = 0;
        QString tapeId;
        QString teamId;
    };

    // The backend must outlive the manager.
    FilmUploadManager(std::unique_ptr<FilmUploadDriver> driver, FilmUploadBackend& backend, QObject* parent = nullptr);
    FilmUploadManager(std::unique_ptr<FilmUploadDriver> driver, FilmUploadBackend& backend, Options options,
                      QObject* parent = nullptr);
    ~FilmUploadManager() override;

    // Every job of the signed-in user in memory, newest first.
    QList<UploadJob> jobs() const;
    // The job when it is the signed-in user's.
    std::optional<UploadJob> job(const QString& id) const;
    // The newest game-film job of the game (takes never count).
    std::optional<UploadJob> jobForGame(const QString& gameId) const;
    // Why the stored jobs could not all be read (they were kept aside), when they could not.
    std::optional<QString> loadProblem() const;

    // Completes when the stored jobs are in memory; the first call loads them, later calls wait
    // for the same load.
    QCoro::Task<void> ensureLoaded();
    // A new job, already started (its state as made: queued). A failure of the upload address
    // (usually FilmUploadException) reaches the caller and nothing is kept.
    QCoro::Task<UploadJob> enqueueGameUpload(GameUpload upload);
    QCoro::Task<UploadJob> enqueueTakeUpload(TakeUpload upload);

    // Each completes when its step is done; an unknown id, or another user's job, does nothing.
    QCoro::Task<void> pause(QString id);
    QCoro::Task<void> resume(QString id);
    // Forgets the job; its video document is deleted unless the job was done, came through an
    // upload link or has no video.
    QCoro::Task<void> cancel(QString id);
    // Forgets the job; the video document stays.
    QCoro::Task<void> dismiss(QString id);

signals:
    void changed();
    void loaded();

private:
    // Asks for the upload address and completes `job` (holding what only the caller knows) from
    // the answer and the request before enqueueing it.
    QCoro::Task<UploadJob> enqueueRequested(FilmUploadRequest request, UploadJob job, qint64 modifiedMs);
    QCoro::Task<UploadJob> enqueue(UploadJob job);
    QCoro::Task<void> startJob(UploadJob job);
    QCoro::Task<void> load();
    // Starts a resume nobody waits for; its failures are logged.
    void resumeInBackground(const QString& id);
    // Starts the step for the job without waiting for it; its failures are logged.
    void inBackground(QCoro::Task<void> (FilmUploadManager::*step)(QString), const QString& id, const char* what);
    // Resumes, in the background, each paused job that still knows its file, has no error and
    // passes `which`.
    template <typename Which>
    void resumePaused(Which which);
    QCoro::Task<void> pauseJob(QString id);
    // Pauses a job of the user who signed out; resumes it when that user is back by then.
    QCoro::Task<void> pauseForSignOut(QString id);
    void onUserChanged(const std::optional<QString>& uid);

    // Any user's job.
    std::optional<UploadJob> stored(const QString& id) const;
    void onProgress(const QString& id, qint64 bytes);
    void onDone(const QString& id);
    void onFailed(const QString& id, const QString& text, qint64 committedBytes);

    void put(const UploadJob& job);
    void remove(const QString& id);
    qint64 nowMs() const;

    std::unique_ptr<FilmUploadDriver> m_driver;
    FilmUploadBackend& m_backend;
    Options m_options;
    std::unique_ptr<TimerSource> m_saveTimer;
    QStringList m_order;
    QHash<QString, UploadJob> m_jobs;
    std::optional<QString> m_user;
    enum class LoadState { NotStarted, Loading, Loaded } m_loadState = LoadState::NotStarted;
};
