/*
 * Reads the saved upload jobs back from a JSON array and replaces that array as a whole. Reading
 * stops at the first damage, hands back the jobs parsed up to there and copies the file aside;
 * writing encodes the full list before it touches the disk. The object holds only the path, so
 * each call looks at the disk afresh.
 */
#include "upload_jobs_file.h"

#include <app/models/json_codec.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

UploadJobsFile::UploadJobsFile(QString path) : m_path(std::move(path)) {}

QString UploadJobsFile::pathIn(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(u"film_uploads/jobs.json"_s);
}

UploadJobsFile::Contents UploadJobsFile::read(qint64 nowMs) const
{
    Contents contents;
    QFile file(m_path);
    if (!file.exists()) {
        return contents;
    }
    std::optional<QString> problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = u"cannot be opened: "_s + file.errorString();
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            problem = u"not valid JSON ("_s + parseError.errorString() + u')';
        } else if (!document.isArray()) {
            problem = u"not a list"_s;
        } else {
            const QJsonArray items = document.array();
            // The first bad item ends the loop: [job, 7, job] gives one job and the problem "[1]:
            // not an object", and the third item is not looked at.
            for (qsizetype i = 0; i < items.size() && !problem; ++i) {
                if (!items.at(i).isObject()) {
                    problem = u"["_s + QString::number(i) + u"]: not an object"_s;
                    break;
                }
                JsonReadResult<UploadJob> job = UploadJob::fromJson(items.at(i).toObject());
                if (!job.ok()) {
                    problem = u"["_s + QString::number(i) + u"]."_s + job.error();
                    break;
                }
                contents.jobs.append(std::move(job).value());
            }
        }
    }
    if (problem) {
        contents.problem = problem;
        const QFileInfo info(m_path);
        // With nowMs 1700000000000, jobs.json is copied to jobs.damaged-1700000000000.json in the
        // same folder.
        contents.keptAs = info.dir().filePath(info.completeBaseName() + u".damaged-"_s + QString::number(nowMs) + u".json"_s);
        file.close();
        // QFile::copy does not overwrite, so an existing file of that name makes it fail too; an
        // empty keptAs beside a problem means that no copy was made.
        if (!QFile::copy(m_path, contents.keptAs)) {
            contents.keptAs.clear();
        } else {
            QFile::setPermissions(contents.keptAs, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    return contents;
}

bool UploadJobsFile::write(const QList<UploadJob>& jobs) const
{
    // A text the file could not keep (JsonWriter::refusal()) leaves the file as it is.
    QString refusal;
    const QByteArray text = encodeJsonList(jobs, &refusal);
    if (!refusal.isEmpty()) {
        return false;
    }
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    // The folder needs the execute bit as well, or its owner could not open the files in it.
    QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Set on the temporary file before the text goes in; commit() then renames that file over the
    // old one.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
