/*
 * Keeps the state of one upload and moves it to and from JSON. Writing goes through writeJson,
 * which toJson reuses; reading goes through a JobReader that collects the first failure while
 * fromJson fills in the fields, so a job is returned only when each key was acceptable. A stored
 * job passed through rehydrate no longer claims to be queued or running.
 */
#include "upload_job.h"

#include <app/models/json_writer.h>

#include <platform/well_formed_text.h>

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Reads the keys of one stored job; the first key of another kind ends the reading.
class JobReader {
public:
    // Holds a reference, so the JSON object must outlive the reader.
    explicit JobReader(const QJsonObject& json) : m_json(json) {}

    QString text(QLatin1StringView key)
    {
        return optionalText(key).value_or(QString());
    }
    std::optional<QString> optionalText(QLatin1StringView key)
    {
        // A key that is absent and one that is null are treated alike, which lets fields written
        // as null by writeJson come back as empty optionals.
        const QJsonValue value = m_json.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        if (!value.isString()) {
            fail(key, "text");
            return std::nullopt;
        }
        QString text = value.toString();
        // Once a failure is recorded this check is skipped; malformed text may then be returned,
        // but fromJson discards the whole job anyway.
        if (!m_failure && !platform::WellFormedText::isWellFormed(text)) {
            // Kept, it could never be written again (see JsonWriter::refusal()).
            m_failure = QString(key) + u": text "_s + platform::WellFormedText::fault(text) + u", which can't be kept"_s;
            return std::nullopt;
        }
        return text;
    }
    qint64 integer(QLatin1StringView key)
    {
        // Absent and null read as 0 without a failure. JSON numbers arrive as doubles, so 12.9
        // becomes 12 and -12.9 becomes -12.
        const QJsonValue value = m_json.value(key);
        if (value.isUndefined() || value.isNull()) {
            return 0;
        }
        if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            fail(key, "a number");
            return 0;
        }
        return static_cast<qint64>(std::trunc(value.toDouble()));
    }

    const std::optional<QString>& failure() const { return m_failure; }

private:
    void fail(QLatin1StringView key, const char* kind)
    {
        // Keeps the first failure only, so the error names the earliest bad key in fromJson's
        // reading order even though later keys are still read.
        if (!m_failure) {
            m_failure = QString(key) + u": not "_s + QString::fromLatin1(kind);
        }
    }

    const QJsonObject& m_json;
    std::optional<QString> m_failure;
};

} // namespace

UploadJobState upload_job_state::fromWire(QStringView name)
{
    return enumFromName<UploadJobState>(name).value_or(UploadJobState::queued);
}

double UploadJob::fraction() const
{
    if (sizeBytes < 1) {
        return 0.0;
    }
    // The clamp covers counts outside the file's size: 150 of 200 bytes gives 0.75, 250 of 200
    // gives 1.0.
    return std::clamp(static_cast<double>(bytesSent) / static_cast<double>(sizeBytes), 0.0, 1.0);
}

// An unset change leaves its field as it was, which is why removing the error needs a flag of its
// own. The update time is not advanced by itself; the caller passes it along with the other
// changes.
UploadJob UploadJob::copyWith(const Changes& changes) const
{
    UploadJob copy = *this;
    if (changes.bytesSent) {
        copy.bytesSent = *changes.bytesSent;
    }
    if (changes.state) {
        copy.state = *changes.state;
    }
    if (changes.clearError) {
        copy.error.reset();
    } else if (changes.error) {
        copy.error = changes.error;
    }
    if (changes.updatedAtMs) {
        copy.updatedAtMs = *changes.updatedAtMs;
    }
    return copy;
}

bool UploadJob::belongsTo(const std::optional<QString>& user) const
{
    // A job with a uid never matches a signed-out user, because a set optional is unequal to an
    // empty one.
    return !uid || uid == user;
}

// The keys here and in fromJson must stay in step: a key missing there would silently fall back to
// its default after a reload.
void UploadJob::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("teamId"_L1, teamId);
    writer.field("gameId"_L1, gameId);
    writer.field("videoId"_L1, videoId);
    writer.field("uploadUrl"_L1, uploadUrl);
    writer.field("fileName"_L1, fileName);
    writer.integerField("sizeBytes"_L1, sizeBytes);
    writer.field("fingerprint"_L1, fingerprint);
    writer.field("gameTitle"_L1, gameTitle);
    writer.optionalField("filePath"_L1, filePath);
    writer.optionalField("bookmark"_L1, bookmark);
    writer.integerField("bytesSent"_L1, bytesSent);
    // Stored as the enum's name and not its number, so reordering the states keeps stored jobs
    // readable, while renaming one makes old jobs read as queued.
    writer.field("state"_L1, QString(enumName(state)));
    writer.optionalField("error"_L1, error);
    writer.integerField("createdAtMs"_L1, createdAtMs);
    writer.integerField("updatedAtMs"_L1, updatedAtMs);
    writer.optionalField("uploadToken"_L1, uploadToken);
    writer.optionalField("tapeId"_L1, tapeId);
    writer.optionalField("takeId"_L1, takeId);
    writer.optionalField("uid"_L1, uid);
    writer.endObject();
}

QJsonObject UploadJob::toJson() const
{
    JsonWriter writer;
    writeJson(writer);
    // Parses the writer's own text, so that both JSON forms come from the single field list in
    // writeJson.
    return QJsonDocument::fromJson(writer.text()).object();
}

JsonReadResult<UploadJob> UploadJob::fromJson(const QJsonObject& json)
{
    // The id is checked apart from the reader because it is the one key that may not be absent or
    // null.
    const QJsonValue id = json.value("id"_L1);
    if (!id.isString()) {
        return JsonReadError{u"id: missing or not text"_s};
    }
    if (!platform::WellFormedText::isWellFormed(id.toString())) {
        return JsonReadError{u"id: text "_s + platform::WellFormedText::fault(id.toString()) + u", which can't be kept"_s};
    }
    JobReader reader(json);
    UploadJob job;
    job.id = id.toString();
    job.teamId = reader.text("teamId"_L1);
    job.gameId = reader.text("gameId"_L1);
    job.videoId = reader.text("videoId"_L1);
    job.uploadUrl = reader.text("uploadUrl"_L1);
    job.fileName = reader.text("fileName"_L1);
    job.sizeBytes = reader.integer("sizeBytes"_L1);
    job.fingerprint = reader.text("fingerprint"_L1);
    job.gameTitle = reader.text("gameTitle"_L1);
    job.filePath = reader.optionalText("filePath"_L1);
    job.bookmark = reader.optionalText("bookmark"_L1);
    job.bytesSent = reader.integer("bytesSent"_L1);
    // An unknown or absent name becomes queued, but a state that is not text still fails the read
    // through the reader.
    job.state = upload_job_state::fromWire(reader.text("state"_L1));
    job.error = reader.optionalText("error"_L1);
    job.createdAtMs = reader.integer("createdAtMs"_L1);
    job.updatedAtMs = reader.integer("updatedAtMs"_L1);
    job.uploadToken = reader.optionalText("uploadToken"_L1);
    job.tapeId = reader.optionalText("tapeId"_L1);
    job.takeId = reader.optionalText("takeId"_L1);
    job.uid = reader.optionalText("uid"_L1);
    // Checked once after all keys, since the reader hands out placeholder values after a failure;
    // the half-filled job must not leave this function.
    if (reader.failure()) {
        return JsonReadError{*reader.failure()};
    }
    return job;
}

QString fileFingerprint(qint64 modifiedMs, const QString& name, qint64 sizeBytes)
{
    // The text puts size before time, unlike the parameters: " a.mp4 " with 1000 bytes modified at
    // 5 gives "a.mp4-1000-5". Changing the format would stop new fingerprints from matching those
    // in stored jobs.
    return name.trimmed() + u'-' + QString::number(sizeBytes) + u'-' + QString::number(modifiedMs);
}

UploadJob rehydrate(const UploadJob& job)
{
    if (job.state == UploadJobState::uploading || job.state == UploadJobState::queued) {
        UploadJob copy = job;
        copy.state = UploadJobState::paused;
        return copy;
    }
    return job;
}
