#pragma once

#include <app/models/film/upload_job.h>

#include <QList>
#include <QString>

#include <optional>

// The upload queue's file: one JSON array of jobs ("jobs.json" in "film_uploads" under the
// application's data folder), always written whole and atomically (the old file stays whole until
// the new one is complete), readable by its owner only.
//
// A file that cannot be read whole is reported and copied aside ("jobs.damaged-<ms>.json")
// before anything may replace it, so the jobs it still holds are never lost to the next write;
// the jobs read before the damage are kept.
class UploadJobsFile {
public:
    struct Contents {
        QList<UploadJob> jobs; // in file order; an id may appear twice
        // Why the file could not be read whole, and where it was kept.
        std::optional<QString> problem;
        QString keptAs;
    };

    explicit UploadJobsFile(QString path);

    const QString& path() const { return m_path; }
    // The default place: "<data folder>/film_uploads/jobs.json".
    static QString pathIn(const QString& dataDirectory);

    // A missing file holds no jobs.
    Contents read(qint64 nowMs) const;
    // False when the folder or the file cannot be written, or a job holds a text the file could
    // not keep as it is (a lone surrogate); nothing is changed then.
    bool write(const QList<UploadJob>& jobs) const;

private:
    QString m_path;
};
