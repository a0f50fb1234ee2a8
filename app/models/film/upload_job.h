#pragma once

#include <app/models/enum_traits.h>
#include <app/models/json_read_result.h>

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

class JsonWriter;

// Where an upload job stands. Stored by name; an unknown name reads as queued.
enum class UploadJobState { queued, uploading, paused, failed, done };

template <>
struct EnumTraits<UploadJobState> {
    static constexpr std::array names{"queued", "uploading", "paused", "failed", "done"};
};

namespace upload_job_state {
// The state of that name, else queued.
UploadJobState fromWire(QStringView name);
} // namespace upload_job_state

// One upload of the film room's upload queue: a game film or a recorded take on its way to the
// video service. Immutable: changes are copies made with copyWith. Its JSON form has every key,
// in the order of the fields below, null values as JSON null.
struct UploadJob {
    // The new video document's id, or the video service's upload id when there is none.
    QString id;
    QString teamId;
    // The game of a game film (may be empty); empty for a take.
    QString gameId;
    QString videoId;
    QString uploadUrl;
    QString fileName;
    qint64 sizeBytes = 0;
    QString fingerprint;
    // The game's title, or the take's title.
    QString gameTitle;
    std::optional<QString> filePath;
    // The host's durable reference to the file (base64 text).
    std::optional<QString> bookmark;
    // What the video service holds, as last known.
    qint64 bytesSent = 0;
    UploadJobState state = UploadJobState::queued;
    std::optional<QString> error;
    qint64 createdAtMs = 0;
    qint64 updatedAtMs = 0;
    std::optional<QString> uploadToken;
    std::optional<QString> tapeId;
    std::optional<QString> takeId;
    // Who queued it; none for jobs stored before jobs were kept per user, which belong to every
    // user.
    std::optional<QString> uid;

    // bytesSent / sizeBytes within 0..1; 0 when sizeBytes is below 1.
    double fraction() const;

    struct Changes {
        std::optional<qint64> bytesSent;
        std::optional<UploadJobState> state;
        std::optional<QString> error;
        bool clearError = false; // wins over `error`
        std::optional<qint64> updatedAtMs;
    };
    UploadJob copyWith(const Changes& changes) const;
    // Whether the signed-in user (none when signed out) may see and run it: the job is theirs or
    // nobody's.
    bool belongsTo(const std::optional<QString>& user) const;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    // "id" must be text; the other keys may be absent or null (their defaults) or of their kind;
    // any other kind fails the read. Reals are cut to their integer part.
    static JsonReadResult<UploadJob> fromJson(const QJsonObject& json);

    bool operator==(const UploadJob&) const = default;
};

// "<name trimmed>-<sizeBytes>-<modifiedMs>".
QString fileFingerprint(qint64 modifiedMs, const QString& name, qint64 sizeBytes);

// A job that was queued or uploading when it was stored comes back paused (nothing else changes,
// not even updatedAtMs); other jobs come back as they are.
UploadJob rehydrate(const UploadJob& job);
