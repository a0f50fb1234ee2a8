#pragma once

#include <app/models/film/upload_job.h>

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Between the upload queue and the machinery that moves bytes: runs, pauses and cancels the
// transfer of each job, keeps the stored jobs, and reports each transfer's progress, completion
// and failure through the listeners.
class FilmUploadDriver {
public:
    using DoneListener = std::function<void(const QString& id)>;
    using FailedListener = std::function<void(const QString& id, const QString& text, qint64 committedBytes)>;
    using ProgressListener = std::function<void(const QString& id, qint64 bytes)>;

    // What a background transfer service knows of a job (none on the desktop).
    struct NativeStatus {
        qint64 bytesSent = 0;
        UploadJobState state = UploadJobState::queued;
    };

    virtual ~FilmUploadDriver() = default;

    virtual void setListeners(DoneListener done, FailedListener failed, ProgressListener progress) = 0;
    // Every stored job, rehydrated, in file order.
    virtual QCoro::Task<QList<UploadJob>> loadJobs() = 0;
    virtual QCoro::Task<QHash<QString, NativeStatus>> nativeStatus() = 0;
    virtual QCoro::Task<void> saveJob(UploadJob job) = 0;
    virtual QCoro::Task<void> deleteJob(UploadJob job) = 0;
    // Fails (with the reason as the exception's text) when the job cannot be started at all.
    virtual QCoro::Task<void> start(UploadJob job) = 0;
    virtual QCoro::Task<void> pause(UploadJob job) = 0;
    virtual QCoro::Task<void> cancel(UploadJob job) = 0;
    // What the upload address holds, or nothing when that cannot be learned.
    virtual QCoro::Task<std::optional<qint64>> queryCommittedOffset(UploadJob job) = 0;
    // Why the stored jobs could not all be read, when they could not.
    virtual std::optional<QString> loadProblem() const { return std::nullopt; }
};
