#pragma once

#include <app/services/cloud_timeout.h>
#include <app/services/film_upload_driver.h>
#include <app/services/upload_jobs_file.h>

#include <platform/tls/server_trust.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {
class Clock;
}

class FilmMobileUpload;

// The desktop's upload driver: one FilmMobileUpload per running job, the jobs kept in the jobs
// file. The stored jobs are read from the file on first use and kept for the life of the process;
// every change rewrites the file whole. The highest offset the video service confirmed for a job
// is written as soon as it is known, so the file never holds less than the service acknowledged.
//
// Reports of a transfer that was paused, cancelled or replaced by a newer run of its job never
// reach the listeners.
class IoFilmUploadDriver final : public QObject, public FilmUploadDriver {
    Q_OBJECT

public:
    // Reopens a file by its durable reference: a readable path, or nothing.
    using SourceAccess = std::function<QCoro::Task<std::optional<QString>>(QString bookmark)>;

    struct Options {
        QString jobsFilePath;
        SourceAccess accessSource;
        const platform::Clock* clock = nullptr;
        // The transfers' chunk and retry timers and the status question's (real when empty).
        TimerFactory timers;
        // Whom https upload addresses are verified with (the team server's certificate).
        platform::ServerTrust trust;
        // Receives the transfers' diagnostic lines; they are dropped when empty.
        std::function<void(const QString& jobId, const QString& line)> log;
    };

    explicit IoFilmUploadDriver(Options options, QObject* parent = nullptr);
    ~IoFilmUploadDriver() override;

    void setListeners(DoneListener done, FailedListener failed, ProgressListener progress) override;
    QCoro::Task<QList<UploadJob>> loadJobs() override;
    QCoro::Task<QHash<QString, NativeStatus>> nativeStatus() override;
    QCoro::Task<void> saveJob(UploadJob job) override;
    QCoro::Task<void> deleteJob(UploadJob job) override;
    QCoro::Task<void> start(UploadJob job) override;
    QCoro::Task<void> pause(UploadJob job) override;
    QCoro::Task<void> cancel(UploadJob job) override;
    QCoro::Task<std::optional<qint64>> queryCommittedOffset(UploadJob job) override;
    std::optional<QString> loadProblem() const override { return m_loadProblem; }

    static constexpr char16_t kFileUnavailable[] = u"The file isn't available — is the drive it's on connected?";

private:
    void ensureStoredRead();
    void writeStored();
    void persistCommitted(const QString& id, qint64 offset);
    void dropUploader(const QString& id);
    void launch(const UploadJob& job, const QString& path);

    Options m_options;
    UploadJobsFile m_file;
    DoneListener m_done;
    FailedListener m_failed;
    ProgressListener m_progress;
    QHash<QString, QPointer<FilmMobileUpload>> m_uploaders;
    QHash<QString, qint64> m_committed;
    // The stored jobs in file order.
    QStringList m_storedOrder;
    QHash<QString, UploadJob> m_stored;
    bool m_storedRead = false;
    std::optional<QString> m_loadProblem;
};
