/*
 * Stores video uploads, finished assets and shared keys in PostgreSQL. Each record is kept whole
 * as jsonb, beside plain columns that repeat the few fields queries search by; statements that
 * change such a field write both copies. Failures do not throw: run() logs them and answers
 * nothing, which the methods pass on as false, an empty list or a Failed value. An upload is
 * created, changed under a row lock, claimed for packaging by one owner for a limited time, and
 * marked processed in the transaction that adds its asset.
 */
#include "postgres_video_record_storage.h"

#include "postgres_connection.h"
#include "postgres_schema.h"

#include <platform/log.h>
#include <platform/random_source.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The advisory lock under which instances make the video tables ("GWvideo").
constexpr qint64 kVideoSchemaLock = 0x4757766964656f01;

// The packaging columns stand outside the jsonb record, so changeUpload() can rewrite a record
// without touching the claim. The partial index covers only 'received' uploads, the ones claims
// and sweeps look for. playback_id is UNIQUE yet may be NULL, and PostgreSQL lets any number of
// rows hold NULL there.
const char* const kVideoSchemaSql = R"(
CREATE TABLE gridwright_video_schema (id integer PRIMARY KEY CHECK (id = 1), version integer NOT NULL);
CREATE TABLE video_uploads (
  upload_id text COLLATE "C" PRIMARY KEY,
  state text NOT NULL,
  record jsonb NOT NULL,
  packaging_owner text,
  packaging_until_ms bigint
);
CREATE INDEX video_uploads_received ON video_uploads (upload_id) WHERE state = 'received';
CREATE TABLE video_assets (
  asset_id text COLLATE "C" PRIMARY KEY,
  playback_id text COLLATE "C" UNIQUE,
  team_id text COLLATE "C" NOT NULL,
  video_id text COLLATE "C" NOT NULL,
  published boolean NOT NULL,
  record jsonb NOT NULL
);
CREATE INDEX video_assets_by_team ON video_assets (team_id, video_id);
CREATE TABLE video_keys (name text COLLATE "C" PRIMARY KEY, key bytea NOT NULL);
)";

// A null QString gives a null QByteArray, which would be sent as SQL NULL; the columns are mostly
// NOT NULL, so it becomes empty text.
QByteArray videoParam(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return utf8.isNull() ? QByteArray("") : utf8;
}

QByteArray videoJsonParam(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// Takes the state from the record's own JSON, so that the state column holds the very word the
// jsonb holds.
QByteArray videoStateParam(const VideoUploadRecord& record)
{
    return videoParam(record.toJson().value(u"state"_s).toString());
}

std::optional<QJsonObject> videoJsonOf(const PostgresResult& result, int row, int column)
{
    const QJsonDocument document = QJsonDocument::fromJson(result.text(row, column).toUtf8());
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

} // namespace

std::unique_ptr<PostgresVideoRecordStorage> PostgresVideoRecordStorage::open(const QString& connectionString,
                                                                             QString* error)
{
    std::unique_ptr<PostgresVideoRecordStorage> storage(new PostgresVideoRecordStorage(connectionString.toUtf8()));
    QString failure;
    storage->m_connection = PostgresConnection::open(storage->m_connectionString, &failure);
    if (!storage->m_connection) {
        if (error != nullptr) {
            *error = u"Cannot reach the video database: "_s + failure;
        }
        return nullptr;
    }
    if (!prepare(*storage->m_connection, error)) {
        return nullptr;
    }
    return storage;
}

// Also called by sharedKey(), which may run before any storage has been opened; once the tables
// are up to date it changes nothing.
bool PostgresVideoRecordStorage::prepare(PostgresConnection& connection, QString* error)
{
    PostgresSchema schema;
    schema.name = u"video tables"_s;
    schema.versionTable = "gridwright_video_schema";
    schema.lock = kVideoSchemaLock;
    schema.migrations = {[](PostgresConnection& on) { return on.execScript(kVideoSchemaSql); }};
    static_assert(kSchemaVersion == 1, "one migration per format");
    return schema.prepare(connection, error);
}

// Gives every instance the same key under a name by inserting first and reading afterwards. If A
// and B start together, A's INSERT stores its bytes, B's does nothing, and both then read A's key.
// Works on a connection of its own, closed on return.
std::optional<QByteArray> PostgresVideoRecordStorage::sharedKey(const QString& connectionString, const QString& name,
                                                                int sizeBytes, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return std::optional<QByteArray>();
    };
    QString failure;
    const std::unique_ptr<PostgresConnection> connection = PostgresConnection::open(connectionString.toUtf8(), &failure);
    if (!connection) {
        return fail(u"Cannot reach the video database: "_s + failure);
    }
    if (!prepare(*connection, error)) {
        return std::nullopt;
    }
    // The first instance's key stays: a later one that made its own at the same moment reads it.
    const QByteArray made = RandomSource::system().bytes(sizeBytes);
    // A losing INSERT waits until the winner's has committed, so the SELECT after it finds the
    // row.
    PostgresResult inserted = connection->exec("INSERT INTO video_keys VALUES ($1, $2::bytea) ON CONFLICT DO NOTHING",
                                               {videoParam(name), PostgresConnection::byteaParameter(made)});
    if (!inserted.ok()) {
        return fail(u"Cannot store the key %1: %2"_s.arg(name, inserted.errorMessage()));
    }
    PostgresResult stored = connection->exec("SELECT key FROM video_keys WHERE name = $1", {videoParam(name)});
    if (!stored.ok() || stored.rows() != 1) {
        return fail(u"Cannot read the key %1: %2"_s.arg(name, stored.errorMessage()));
    }
    // What counts is the stored key, not `made`, which is dropped when another instance was first.
    const QByteArray key = stored.bytes(0, 0);
    // A key stored earlier with another length is refused, not cut or padded: asking for 64 bytes
    // where 32 are stored is an error.
    if (key.size() != sizeBytes) {
        return fail(u"The stored key %1 has %2 bytes, not %3"_s.arg(name).arg(key.size()).arg(sizeBytes));
    }
    return key;
}

PostgresVideoRecordStorage::PostgresVideoRecordStorage(QByteArray connectionString)
    : m_connectionString(std::move(connectionString))
{
}

PostgresVideoRecordStorage::~PostgresVideoRecordStorage() = default;

// Answers null, with the reason logged, when the database cannot be reached. The pointer belongs
// to m_connection and may dangle after the next call, which can replace the connection, so it
// should not be kept.
PostgresConnection* PostgresVideoRecordStorage::connection()
{
    if (!m_connection || !m_connection->isOpen()) {
        m_connection.reset();
        QString failure;
        m_connection = PostgresConnection::open(m_connectionString, &failure);
        if (!m_connection) {
            logLine(u"[VideoService] Cannot reach the video database: "_s + failure);
        }
    }
    return m_connection.get();
}

// Nothing means either no connection or a failed statement, both already logged; a result that is
// returned is always a good one.
std::optional<PostgresResult> PostgresVideoRecordStorage::run(const char* sql, const QList<QByteArray>& parameters)
{
    PostgresConnection* open = connection();
    if (open == nullptr) {
        return std::nullopt;
    }
    PostgresResult result = open->exec(sql, parameters);
    if (!result.ok()) {
        logLine(u"[VideoService] A statement on the video tables failed: %1 (%2)"_s.arg(
            result.errorMessage(), QString::fromLatin1(result.sqlState())));
        return std::nullopt;
    }
    return result;
}

// The statement must select the record as column 0 and its id as column 1, which names the row in
// the log when the record cannot be read. Such a row is skipped, so one bad record does not hide
// the others. A failed statement gives an empty list.
QList<VideoUploadRecord> PostgresVideoRecordStorage::readUploads(const char* sql, const QList<QByteArray>& parameters)
{
    QList<VideoUploadRecord> out;
    const std::optional<PostgresResult> result = run(sql, parameters);
    for (int row = 0; result && row < result->rows(); ++row) {
        const auto json = videoJsonOf(*result, row, 0);
        const auto record = json ? VideoUploadRecord::fromJson(*json) : std::nullopt;
        if (!record) {
            logLine(u"[VideoService] Unreadable upload record %1; left as it is"_s.arg(result->text(row, 1)));
            continue;
        }
        out.append(*record);
    }
    return out;
}

// Expects the same two columns as readUploads() and treats unreadable rows and failures alike.
QList<VideoAssetRecord> PostgresVideoRecordStorage::readAssets(const char* sql, const QList<QByteArray>& parameters)
{
    QList<VideoAssetRecord> out;
    const std::optional<PostgresResult> result = run(sql, parameters);
    for (int row = 0; result && row < result->rows(); ++row) {
        const auto json = videoJsonOf(*result, row, 0);
        const auto record = json ? VideoAssetRecord::fromJson(*json) : std::nullopt;
        if (!record) {
            logLine(u"[VideoService] Unreadable asset %1; left as it is"_s.arg(result->text(row, 1)));
            continue;
        }
        out.append(*record);
    }
    return out;
}

std::optional<VideoRecordStorage::Contents> PostgresVideoRecordStorage::load()
{
    // Tried first because the lists alone could not tell an unreachable database from an empty
    // one.
    if (connection() == nullptr) {
        return std::nullopt;
    }
    Contents contents;
    contents.uploads = uploads();
    contents.assets = assets();
    return contents;
}

std::optional<VideoUploadRecord> PostgresVideoRecordStorage::upload(const QString& uploadId)
{
    const QList<VideoUploadRecord> found =
        readUploads("SELECT record, upload_id FROM video_uploads WHERE upload_id = $1", {videoParam(uploadId)});
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

QList<VideoUploadRecord> PostgresVideoRecordStorage::uploads()
{
    return readUploads("SELECT record, upload_id FROM video_uploads ORDER BY upload_id", {});
}

// False when the id is already taken as well as on failure: ON CONFLICT DO NOTHING then affects no
// row, and the existing record stays as it was.
bool PostgresVideoRecordStorage::createUpload(const VideoUploadRecord& record)
{
    const std::optional<PostgresResult> result =
        run("INSERT INTO video_uploads (upload_id, state, record) VALUES ($1, $2, $3::jsonb) ON CONFLICT DO NOTHING",
            {videoParam(record.uploadId), videoStateParam(record), videoJsonParam(record.toJson())});
    return result && result->affectedRows() == 1;
}

// Reads the record, lets `change` work out the next one and writes it, all under the row's lock,
// so two instances changing one upload follow each other and neither overwrites the other's
// change. `change` runs inside the open transaction: the longer it takes, the longer others wait.
// The unnamed flag has no effect here.
VideoRecordStorage::Change PostgresVideoRecordStorage::changeUpload(const QString& uploadId, bool, const Changer& change)
{
    if (!run("BEGIN")) {
        return Change::Failed;
    }
    // Goes to m_connection directly, since connection() might open a new session in which there is
    // nothing to roll back.
    const auto rollBack = [this](Change answer) {
        if (m_connection) {
            m_connection->exec("ROLLBACK");
        }
        return answer;
    };
    const QList<VideoUploadRecord> locked =
        readUploads("SELECT record, upload_id FROM video_uploads WHERE upload_id = $1 FOR UPDATE", {videoParam(uploadId)});
    // The list is also empty when the statement could not run, so a connection no longer open is
    // answered with Failed, not Missing.
    if (locked.isEmpty()) {
        return rollBack(m_connection && m_connection->isOpen() ? Change::Missing : Change::Failed);
    }
    const std::optional<VideoUploadRecord> next = change(locked.first());
    // Nothing from `change` means leave the record alone; the rollback is needed all the same, to
    // release the row lock.
    if (!next) {
        return rollBack(Change::Unchanged);
    }
    if (!run("UPDATE video_uploads SET state = $2, record = $3::jsonb WHERE upload_id = $1",
             {videoParam(uploadId), videoStateParam(*next), videoJsonParam(next->toJson())})
        || !run("COMMIT")) {
        return rollBack(Change::Failed);
    }
    return Change::Stored;
}

bool PostgresVideoRecordStorage::removeUpload(const QString& uploadId)
{
    const std::optional<PostgresResult> result = run("DELETE FROM video_uploads WHERE upload_id = $1", {videoParam(uploadId)});
    return result && result->affectedRows() == 1;
}

// Gives `owner` the packaging of a received upload until `untilMs`, if it is free, already theirs
// or expired. If A claims until 6000, B's try at 5000 matches no row and gets false, while at 6000
// it succeeds, as 6000 <= 6000. A itself may claim again at any time.
bool PostgresVideoRecordStorage::claimPackaging(const QString& uploadId, const QString& owner, qint64 nowMs,
                                                qint64 untilMs)
{
    // A row another instance is claiming right now is passed over, not waited for.
    const std::optional<PostgresResult> result = run(
        "WITH target AS (SELECT upload_id FROM video_uploads WHERE upload_id = $1 AND state = 'received' "
        "AND (packaging_owner IS NULL OR packaging_owner = $2 OR packaging_until_ms <= $3) FOR UPDATE SKIP LOCKED) "
        "UPDATE video_uploads SET packaging_owner = $2, packaging_until_ms = $4 FROM target "
        "WHERE video_uploads.upload_id = target.upload_id",
        {videoParam(uploadId), videoParam(owner), QByteArray::number(nowMs), QByteArray::number(untilMs)});
    return result && result->affectedRows() == 1;
}

// Does not look at the old deadline: an owner whose claim has run out may still extend it while
// nobody else has taken the upload. False tells the owner that the claim is no longer theirs, that
// the upload has left 'received', or that the statement failed.
bool PostgresVideoRecordStorage::renewPackaging(const QString& uploadId, const QString& owner, qint64 untilMs)
{
    const std::optional<PostgresResult> result =
        run("UPDATE video_uploads SET packaging_until_ms = $3 WHERE upload_id = $1 AND packaging_owner = $2 "
            "AND state = 'received'",
            {videoParam(uploadId), videoParam(owner), QByteArray::number(untilMs)});
    return result && result->affectedRows() == 1;
}

// Lists received uploads whose claim has expired, or that nobody claimed and whose last byte is at
// least `graceMs` old. With nowMs 10000 and graceMs 3000, an unclaimed upload qualifies from a
// last byte at 7000 or earlier; an expired claim qualifies without the grace. Nothing is locked,
// so two instances may get the same id, and claimPackaging() decides between them.
QStringList PostgresVideoRecordStorage::unclaimedPackaging(qint64 nowMs, qint64 graceMs)
{
    QStringList out;
    const std::optional<PostgresResult> result =
        run("SELECT upload_id FROM video_uploads WHERE state = 'received' AND (packaging_until_ms <= $1 "
            "OR (packaging_owner IS NULL AND (record->>'lastByteAtMs')::bigint <= $2)) ORDER BY upload_id",
            {QByteArray::number(nowMs), QByteArray::number(nowMs - graceMs)});
    for (int row = 0; result && row < result->rows(); ++row) {
        out.append(result->text(row, 0));
    }
    return out;
}

std::optional<VideoAssetRecord> PostgresVideoRecordStorage::asset(const QString& assetId)
{
    const QList<VideoAssetRecord> found =
        readAssets("SELECT record, asset_id FROM video_assets WHERE asset_id = $1", {videoParam(assetId)});
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

std::optional<VideoAssetRecord> PostgresVideoRecordStorage::assetByPlayback(const QString& playbackId)
{
    const QList<VideoAssetRecord> found =
        readAssets("SELECT record, asset_id FROM video_assets WHERE playback_id = $1", {videoParam(playbackId)});
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

QList<VideoAssetRecord> PostgresVideoRecordStorage::assets()
{
    return readAssets("SELECT record, asset_id FROM video_assets ORDER BY asset_id", {});
}

bool PostgresVideoRecordStorage::stageAsset(const VideoAssetRecord&, const QString&)
{
    return true; // the row is written once the folder is in place (addAsset)
}

// Adds the asset and marks its upload processed in one transaction, so no other instance sees the
// asset while its upload still waits for packaging. An asset with no uploadId skips the second
// step.
VideoRecordStorage::Added PostgresVideoRecordStorage::addAsset(const VideoAssetRecord& record, const QString&)
{
    if (!run("BEGIN")) {
        return Added::Failed;
    }
    const auto rollBack = [this](Added answer) {
        if (m_connection) {
            m_connection->exec("ROLLBACK");
        }
        return answer;
    };
    // The conflict can be on asset_id or on playback_id, and either is answered with Exists. An
    // empty playback id is sent as a null QByteArray, thus SQL NULL; as empty text, the second
    // asset without one would collide with the first.
    const std::optional<PostgresResult> inserted =
        run("INSERT INTO video_assets (asset_id, playback_id, team_id, video_id, published, record) "
            "VALUES ($1, $2, $3, $4, $5, $6::jsonb) ON CONFLICT DO NOTHING",
            {videoParam(record.assetId), record.playbackId.isEmpty() ? QByteArray() : videoParam(record.playbackId),
             videoParam(record.metadata.teamId), videoParam(record.metadata.videoId),
             record.published ? QByteArray("true") : QByteArray("false"), videoJsonParam(record.toJson())});
    if (!inserted) {
        return rollBack(Added::Failed);
    }
    if (inserted->affectedRows() == 0) {
        return rollBack(Added::Exists);
    }
    // Writes the state to both the column and the record, and clears the claim, so a later
    // renewPackaging() by the old owner finds no row. The number of rows is not checked: an upload
    // already removed does not keep the asset out.
    if (!record.uploadId.isEmpty()
        && !run("UPDATE video_uploads SET state = 'processed', record = jsonb_set(record, '{state}', '\"processed\"'), "
                "packaging_owner = NULL, packaging_until_ms = NULL WHERE upload_id = $1",
                {videoParam(record.uploadId)})) {
        return rollBack(Added::Failed);
    }
    if (!run("COMMIT")) {
        return rollBack(Added::Failed);
    }
    return Added::Added;
}

// Sets the column and the field in the record in one statement, so they cannot differ. Publishing
// an asset twice answers true both times, since the row matches again.
bool PostgresVideoRecordStorage::markPublished(const QString& assetId, const QString&)
{
    const std::optional<PostgresResult> result =
        run("UPDATE video_assets SET published = true, record = jsonb_set(record, '{published}', 'true') "
            "WHERE asset_id = $1",
            {videoParam(assetId)});
    return result && result->affectedRows() == 1;
}

// Rewrites only the published flag and the record. The playback_id, team_id and video_id columns
// keep what addAsset() wrote, so the new record should carry the same values: assetByPlayback()
// searches the column, not the record.
bool PostgresVideoRecordStorage::replaceAsset(const VideoAssetRecord& record, const QString&)
{
    const std::optional<PostgresResult> result =
        run("UPDATE video_assets SET published = $2, record = $3::jsonb WHERE asset_id = $1",
            {videoParam(record.assetId), record.published ? QByteArray("true") : QByteArray("false"),
             videoJsonParam(record.toJson())});
    return result && result->affectedRows() == 1;
}

// False when there was no such asset as well as when the statement failed; only the log tells the
// two apart. The upload it came from is not touched.
bool PostgresVideoRecordStorage::removeAsset(const QString& assetId)
{
    const std::optional<PostgresResult> result = run("DELETE FROM video_assets WHERE asset_id = $1", {videoParam(assetId)});
    return result && result->affectedRows() == 1;
}

} // namespace platform
