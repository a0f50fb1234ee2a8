/*
 * Hands out upload addresses and playback tokens, passes HTTP requests on to the video store, and
 * writes what the store reports into the video, take and ledger documents. An upload runs from a
 * function call through prepareUpload() into the store, whose events come back to markProcessing()
 * and later to publish(). Store calls are posted to the store's thread, except for one quick
 * playback lookup. The service can be destroyed during a wait, so coroutines that go on afterwards
 * keep a copy of the document store and a QPointer to the service.
 */
#include "video_service.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/config/installation_secrets.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/field_value.h>
#include <platform/documents/transaction.h>
#include <platform/documents/write_batch.h>
#include <platform/film/film_deletion_cleaner.h>
#include <platform/film/team_access.h>
#include <platform/film/upload_link_record.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/log.h>
#include <platform/random_source.h>
#include <platform/server/loopback_http_server.h>
#include <platform/video/playback_token.h>
#include <platform/video/video_asset_record.h>
#include <platform/video/video_store.h>
#include <platform/video/video_upload_record.h>
#include <platform/video/video_worker_thread.h>

#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The prefixes serve twice: registerRoutes() binds them, and serverBase() appends them to the
// address given to clients. Each ends with a slash because the id follows directly.
const QString kUploadPrefix = u"/video/upload/"_s;
const QString kStreamPrefix = u"/video/stream/"_s;
const QString kImagePrefix = u"/video/image/"_s;
// Letters and digits only, so that an id goes into an address or a file name without escaping.
// With 62 characters to choose from, 32 of them carry about 190 bits and 40 about 238.
const QString kIdAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
constexpr int kUploadIdLength = 32;
constexpr int kAssetIdLength = 40;

// Ends a function call with an error made for the caller. It never returns, so code after a call
// to it may rely on the condition that was checked.
[[noreturn]] void fail(const QString& code, const QString& message, QVariantMap details = {})
{
    throw BackendError(code, message, std::move(details));
}

// Answers for a service that is already gone. The co_return is never reached, but it makes this a
// coroutine, so that the error is kept in the task and arrives where the task is awaited.
QCoro::Task<QVariantMap> unavailable()
{
    fail(u"unavailable"_s, u"The video service has stopped."_s);
    co_return {};
}

// One document id: text that is a single path segment.
bool isDocumentId(const QString& id)
{
    // Ids are joined into document paths, so a slash or a dot segment would lead to another
    // document. The size counts UTF-16 code units.
    return !id.isEmpty() && id.size() <= 512 && !id.contains(u'/') && id != u"."_s && id != u".."_s;
}

// Absent, null, non-text and malformed values all fail alike; for the key teamId the message is
// "teamId-invalid".
QString requiredId(const QVariantMap& data, const QString& key)
{
    const QVariant value = data.value(key);
    if (value.typeId() != QMetaType::QString || !isDocumentId(value.toString())) {
        fail(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    return value.toString();
}

// Absent or null gives nothing; anything but an id fails.
std::optional<QString> optionalId(const QVariantMap& data, const QString& key)
{
    const QVariant value = data.value(key);
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    // An empty string is not the same as an absent value: isDocumentId() refuses it, and the call
    // fails.
    if (value.typeId() != QMetaType::QString || !isDocumentId(value.toString())) {
        fail(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    return value.toString();
}

// Absent, null and blank text all give an empty string, so a caller that needs a value has to test
// for it. Another type fails, as it does for ids.
QString optionalText(const QVariantMap& data, const QString& key)
{
    const QVariant value = data.value(key);
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    if (value.typeId() != QMetaType::QString) {
        fail(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    return value.toString().trimmed();
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A whole number (an integral real counts); nothing when absent or null.
std::optional<qint64> optionalInteger(const QVariantMap& data, const QString& key)
{
    const QVariant value = data.value(key);
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    const double real = value.toDouble();
    // The bound of 9.0e15 lies just below 2^53, up to which a double holds every whole number
    // exactly, so the cast below changes nothing. 5.0 is taken as 5, while 5.5, an infinite value
    // and 1.0e16 are refused.
    if (!isNumber(value) || !std::isfinite(real) || std::trunc(real) != real || std::abs(real) > 9.0e15) {
        fail(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    // A value that came as an integer is read as one, without the way through a double.
    return value.typeId() == QMetaType::Double ? static_cast<qint64>(real) : value.toLongLong();
}

// Reads stored fields leniently: a missing field or one of another type gives the fallback and
// does not fail. A team without a ledger thus counts as having used 0 seconds.
double numberOr(const QVariant& value, double fallback)
{
    return isNumber(value) ? value.toDouble() : fallback;
}

QString videoPath(const QString& teamId, const QString& videoId)
{
    return u"teams/"_s + teamId + u"/videos/"_s + videoId;
}

// One ledger document per team holds the seconds it has stored and, where set, its cap.
QString ledgerPath(const QString& teamId)
{
    return u"filmTeams/"_s + teamId;
}

QString takePath(const QString& takeId)
{
    return u"filmTapeTakes/"_s + takeId;
}

qint64 wholeSeconds(double seconds)
{
    return seconds > 0 ? std::max<qint64>(1, std::llround(seconds)) : 0;
}

// The keys of a video document that the service writes for an upload or a recreated asset.
QVariantMap videoDocument(const VideoUploadMetadata& metadata, const QString& uploadId)
{
    // The document starts as "uploading", with the size the client announced and not a measured
    // one. A missing game gives a null gameId and an empty gameIds list, and a missing uploader
    // gives null, so the keys are there in every case.
    QVariantMap fields{
        {u"teamId"_s, metadata.teamId},
        {u"gameId"_s, metadata.gameId.isEmpty() ? QVariant() : QVariant(metadata.gameId)},
        {u"gameIds"_s, metadata.gameId.isEmpty() ? QVariantList() : QVariantList{metadata.gameId}},
        {u"status"_s, u"uploading"_s},
        {u"title"_s, metadata.title},
        {u"assetType"_s, metadata.assetType},
        {u"fileName"_s, metadata.fileName},
        {u"sizeBytes"_s, metadata.announcedBytes},
        {u"uploadedBy"_s, metadata.uploadedBy.isEmpty() ? QVariant() : QVariant(metadata.uploadedBy)},
        {u"uploadedVia"_s, metadata.isLinkUpload() ? u"link"_s : u"app"_s},
        // Film sent through an upload link waits for a coach to file it under a game.
        {u"pendingReview"_s, metadata.isLinkUpload()},
        {u"muxUploadId"_s, uploadId},
        {u"opponent"_s, QString()},
        {u"videoType"_s, u"game"_s},
        {u"createdAt"_s, FieldValue::serverTimestamp()},
    };
    // A link upload has no signed-in user, so the name the sender typed is kept in place of one.
    if (metadata.isLinkUpload()) {
        fields.insert(u"uploaderName"_s, metadata.uploaderName);
    }
    return fields;
}

// A name a person outside the team gives, or a film's file name: trimmed, 1 to `maxLength`
// characters, no control or format characters and no line breaks; `key` + "-invalid" otherwise.
QString requiredPlainText(const QVariantMap& data, const QString& key, qsizetype maxLength)
{
    const QVariant value = data.value(key);
    if (value.typeId() != QMetaType::QString) {
        fail(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    const QString text = value.toString().trimmed();
    // A line feed between two words is a control character and refuses the text; one at either end
    // has already gone with trimmed().
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar letter) {
        switch (letter.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
        }
    });
    // The length is measured after trimming, so blanks around a name do not count against
    // maxLength.
    if (text.isEmpty() || text.size() > maxLength || !plain) {
        fail(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    return text;
}

// Refuses a link that takes no film: unknown ("not-found", "link-invalid"), revoked or expired
// ("failed-precondition", "link-revoked" / "link-expired").
void requireActiveLink(const UploadLinkRecord& link)
{
    switch (link.status) {
    case UploadLinkRecord::Status::Active:
        // An active link with a malformed team id is answered like an unknown link, before that id
        // gets into a document path.
        if (!TeamAccess::isTeamId(link.teamId)) {
            fail(u"not-found"_s, u"link-invalid"_s);
        }
        return;
    // fail() does not return, so no case here runs on into the next.
    case UploadLinkRecord::Status::Invalid:
        fail(u"not-found"_s, u"link-invalid"_s);
    case UploadLinkRecord::Status::Revoked:
    case UploadLinkRecord::Status::Expired:
        fail(u"failed-precondition"_s, u"link-"_s + UploadLinkRecord::statusName(link.status));
    }
}

// Writes the video document of a link upload and counts one use of the link, in one transaction
// that reads the link again: a link revoked or expired since it was first read takes nothing.
QCoro::Task<bool> linkUploadIn(Transaction& transaction, DocumentStore documents, QString token,
                               VideoUploadMetadata metadata, QString uploadId, qint64 nowMs)
{
    const DocumentReference linkReference = documents.doc(u"teamUploadLinks/"_s + token);
    const DocumentSnapshot linkSnapshot = co_await transaction.get(linkReference);
    const UploadLinkRecord link = UploadLinkRecord::read(linkSnapshot, nowMs);
    requireActiveLink(link);
    // The upload was prepared, and its storage cap checked, for the team read first. A link that
    // now names another team therefore cannot take it, and the caller has to start again.
    if (link.teamId != metadata.teamId) {
        fail(u"aborted"_s, u"The upload link changed; try again."_s);
    }
    // The count is read in the transaction that writes it back: 4 becomes 5, and a link without
    // the field starts at 1.
    const qint64 uses = static_cast<qint64>(numberOr(linkSnapshot.data().value(u"uses"_s), 0.0));
    transaction.set(documents.doc(videoPath(metadata.teamId, metadata.videoId)), videoDocument(metadata, uploadId));
    transaction.update(linkReference, {{u"uses"_s, uses + 1}, {u"lastUsedAt"_s, FieldValue::serverTimestamp()}});
    co_return true;
}

// The documents that stand for an upload, as a transaction reads them: its video document and,
// for a take, its take document (a take's snapshot does not exist otherwise).
struct UploadDocuments {
    DocumentReference video;
    DocumentSnapshot videoSnapshot;
    DocumentReference take;
    DocumentSnapshot takeSnapshot;

    // False for a document that does not exist, so that callers can update or remove on a true
    // answer without another test.
    bool videoShows(const QString& status) const
    {
        return videoSnapshot.exists() && videoSnapshot.data().value(u"status"_s).toString() == status;
    }
    bool takeShows(const QString& status) const
    {
        return takeSnapshot.exists() && takeSnapshot.data().value(u"status"_s).toString() == status;
    }
};

// For game film the take's reference and snapshot stay as they were constructed, so takeShows()
// answers false and the callers pass over their take branches.
QCoro::Task<UploadDocuments> readUploadDocuments(Transaction& transaction, DocumentStore documents,
                                                 VideoUploadMetadata metadata)
{
    UploadDocuments read;
    read.video = documents.doc(videoPath(metadata.teamId, metadata.videoId));
    read.videoSnapshot = co_await transaction.get(read.video);
    if (metadata.isTake()) {
        read.take = documents.doc(takePath(metadata.takeId));
        read.takeSnapshot = co_await transaction.get(read.take);
    }
    co_return read;
}

// Marks every document of an upload "processing" (video and take), unless it moved on already.
QCoro::Task<void> markProcessingIn(Transaction& transaction, DocumentStore documents, VideoUploadMetadata metadata)
{
    const UploadDocuments upload = co_await readUploadDocuments(transaction, documents, metadata);
    const QVariantMap processing{{u"status"_s, u"processing"_s}};
    // Video and take are judged one by one. An event that arrives late finds a status beyond
    // "uploading" and changes nothing, so a ready video never falls back to "processing".
    if (upload.videoShows(u"uploading"_s)) {
        transaction.update(upload.video, processing);
    }
    if (upload.takeShows(u"uploading"_s)) {
        transaction.update(upload.take, processing);
    }
}

// Writes the outcome of a processed asset into its documents, and for a ready video adds its
// duration to the team's ledger (a ready video turning errored gives it back), all in one
// transaction. A video document that already shows this
// asset's outcome is left alone (so the ledger never counts an asset twice); documents that no
// longer exist stay gone. Answers whether the video was deleted (its document is gone and its
// deletion recorded), so that the asset goes too.
QCoro::Task<bool> publishIn(Transaction& transaction, DocumentStore documents, VideoAssetRecord asset)
{
    const VideoUploadMetadata& metadata = asset.metadata;
    const QString status = VideoAssetRecord::statusName(asset.status);
    const DocumentReference ledger = documents.doc(ledgerPath(metadata.teamId));
    const UploadDocuments upload = co_await readUploadDocuments(transaction, documents, metadata);
    const DocumentSnapshot ledgerSnapshot = co_await transaction.get(ledger);
    const QVariantMap current = upload.videoSnapshot.data();
    // Both the asset and the status must match. A video that shows this asset as ready while the
    // asset has turned errored is not yet up to date, and goes through the errored branch below.
    const bool shown = current.value(u"muxAssetId"_s).toString() == asset.assetId
                       && current.value(u"status"_s).toString() == status;
    if (upload.videoSnapshot.exists() && !shown) {
        if (asset.isReady()) {
            const QVariantMap ready{{u"status"_s, status},
                                    {u"muxPlaybackId"_s, asset.playbackId},
                                    {u"muxAssetId"_s, asset.assetId},
                                    {u"durationSeconds"_s, wholeSeconds(asset.durationSeconds)},
                                    {u"storageSeconds"_s, asset.durationSeconds}};
            transaction.update(upload.video, ready);
            // With 3600 seconds used, a film of 95.4 seconds brings the ledger to 3695.4. The
            // video keeps the exact 95.4 as storageSeconds, the amount to take off again later,
            // while durationSeconds holds the rounded 95.
            const double used = numberOr(ledgerSnapshot.data().value(u"storageUsedSeconds"_s), 0.0);
            const QVariantMap counted{{u"storageUsedSeconds"_s, used + asset.durationSeconds}};
            transaction.set(ledger, counted, SetMode::Merge);
        } else {
            QVariantMap errored{{u"status"_s, status}, {u"muxAssetId"_s, asset.assetId}, {u"errorReason"_s, asset.errorReason}};
            // A video counted while it was ready (its media since lost) gives its seconds back as it
            // turns errored, so that the ledger counts only what is stored; a deletion of an errored
            // video returns nothing.
            const double counted = numberOr(current.value(u"storageSeconds"_s), 0.0);
            // Seconds go back only when the document shows this very asset as ready, which is when
            // they were counted. A film that failed at its first processing never entered the
            // ledger, so nothing is taken off for it.
            if (current.value(u"status"_s).toString() == u"ready"_s
                && current.value(u"muxAssetId"_s).toString() == asset.assetId && counted > 0) {
                const double used = numberOr(ledgerSnapshot.data().value(u"storageUsedSeconds"_s), 0.0);
                // Taking 95.4 from 3695.4 leaves 3600; the lower limit keeps a ledger that was
                // reset or corrected meanwhile from going below zero.
                transaction.set(ledger, QVariantMap{{u"storageUsedSeconds"_s, std::max(0.0, used - counted)}},
                                SetMode::Merge);
                // Cleared in the same transaction as the ledger, so the video no longer claims
                // seconds that were given back.
                errored.insert(u"storageSeconds"_s, 0.0);
            }
            transaction.update(upload.video, errored);
        }
    }
    // The take is updated even when the video already shows the outcome or is gone. A take says
    // "failed" where a video says "errored".
    if (upload.takeSnapshot.exists()) {
        QVariantMap takeFields{{u"status"_s, asset.isReady() ? u"ready"_s : u"failed"_s}};
        if (asset.isReady()) {
            takeFields.insert(u"durationSec"_s, asset.durationSeconds);
            // When its film became playable: local copies of the take are kept for a while after.
            takeFields.insert(u"readyAt"_s, FieldValue::serverTimestamp());
        }
        transaction.update(upload.take, takeFields);
    }
    // A video that still has its document was not deleted, so the further read is needed only
    // without one.
    if (upload.videoSnapshot.exists()) {
        co_return false;
    }
    const DocumentSnapshot deleted =
        co_await transaction.get(documents.doc(FilmDeletionCleaner::deletedVideoPath(metadata.teamId, metadata.videoId)));
    co_return deleted.exists();
}

// Whether the team's video was deleted: its document is gone and its deletion recorded (a video
// whose document was merely lost is not, and keeps its media for recovery).
QCoro::Task<bool> wasDeleted(DocumentStore documents, QString teamId, QString videoId)
{
    const DocumentSnapshot video = co_await documents.doc(u"teams/%1/videos/%2"_s.arg(teamId, videoId)).get();
    // An existing document settles the matter at once, whatever a deletion record says, because
    // its media may still be played.
    if (video.exists()) {
        co_return false;
    }
    const DocumentSnapshot deleted =
        co_await documents.doc(FilmDeletionCleaner::deletedVideoPath(teamId, videoId)).get();
    co_return deleted.exists();
}

// Removes the documents made for an upload session that never finished: its video document
// (and take) while they still show "uploading" for this upload. Documents that moved on, or that
// name another upload, stay.
QCoro::Task<void> forgetUploadIn(Transaction& transaction, DocumentStore documents, VideoUploadRecord record)
{
    const UploadDocuments upload = co_await readUploadDocuments(transaction, documents, record.metadata);
    if (upload.videoShows(u"uploading"_s)
        && upload.videoSnapshot.data().value(u"muxUploadId"_s).toString() == record.uploadId) {
        transaction.remove(upload.video);
    }
    // A take document holds no upload id, so its videoId ties it to this upload; prepareUpload()
    // makes a new video id for every session.
    if (upload.takeShows(u"uploading"_s)
        && upload.takeSnapshot.data().value(u"videoId"_s).toString() == record.metadata.videoId) {
        transaction.remove(upload.take);
    }
}

} // namespace

// Does the checks that can fail before it constructs the service: the options, the token key and
// the folder. On failure it answers null with a reason in `error`, which may itself be null, and
// no thread or route has been started by then.
std::unique_ptr<VideoService> VideoService::open(Options options, QString* error)
{
    auto setError = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
    };
    // The installation secrets may be missing when options.keys is set, because that function is
    // then asked for the token key in their place.
    if (options.dataDirectory.isEmpty() || (options.secrets == nullptr && !options.keys) || options.dispatcher == nullptr
        || !options.documents.isValid()) {
        setError(u"The video service needs a data directory, the installation secrets, the functions and the documents."_s);
        return nullptr;
    }
    QString keyError;
    const std::optional<QByteArray> key =
        options.keys ? options.keys(QString::fromLatin1(kTokenKeyName), PlaybackTokenSigner::kKeyBytes, &keyError)
                     : options.secrets->key(QString::fromLatin1(kTokenKeyName), PlaybackTokenSigner::kKeyBytes,
                                            &keyError);
    if (!key) {
        setError(u"The video service has no token key: "_s + keyError);
        return nullptr;
    }
    // The constructor builds this same path again for the store, so the two must stay alike, or
    // the store would work in a folder that was not created here.
    const QString directory = QDir(options.dataDirectory).filePath(u"video"_s);
    if (!QDir().mkpath(directory)) {
        setError(u"Cannot create %1."_s.arg(directory));
        return nullptr;
    }
    return std::unique_ptr<VideoService>(
        new VideoService(std::move(options), std::make_shared<const PlaybackTokenSigner>(*key)));
}

// Builds up in order of need: the worker threads, the store that uses them, the routes and
// functions that use the store, and last the timers. m_server is read from m_options, so m_options
// has to be declared before it in the class.
VideoService::VideoService(Options options, std::shared_ptr<const PlaybackTokenSigner> signer)
    : m_options(std::move(options)), m_signer(std::move(signer)),
      m_storeThread(std::make_unique<VideoWorkerThread>(u"video-store"_s)),
      m_packagingThread(std::make_unique<VideoWorkerThread>(u"video-packaging"_s)),
      m_stillsThread(std::make_unique<VideoWorkerThread>(u"video-stills"_s)),
      m_clipsThread(std::make_unique<VideoWorkerThread>(u"video-clips"_s)), m_server(m_options.server)
{
    // Filled in before the store's options are put together below, so that the store shares the
    // same clock and none of the later code has to test for null.
    if (m_options.clock == nullptr) {
        m_options.clock = &Clock::system();
    }
    if (m_options.random == nullptr) {
        m_options.random = &RandomSource::system();
    }

    // The store calls these on its thread; each hops to this object's thread.
    VideoStore::Events events;
    events.uploadReceived = [this](const VideoUploadRecord& record, const QString& filePath) {
        // A queued call runs on this object's thread, where its signals and document work belong.
        // With `this` as the context, Qt discards calls still waiting when the service is
        // destroyed.
        QMetaObject::invokeMethod(
            this,
            [this, record, filePath] {
                // Listeners hear of the file first. markProcessing() then updates the documents
                // and only after that asks the store to start packaging.
                emit uploadReceived(record.uploadId, filePath);
                markProcessing(this, record);
            },
            Qt::QueuedConnection);
    };
    events.assetProcessed = [this](const VideoAssetRecord& asset) {
        QMetaObject::invokeMethod(this, [this, asset] { publish(this, asset); }, Qt::QueuedConnection);
    };
    events.chunkAnswered = [this](const QString& uploadId, const QByteArray& contentRange, int status) {
        QMetaObject::invokeMethod(
            this, [this, uploadId, contentRange, status] { emit uploadAnswered(uploadId, contentRange, status); },
            Qt::QueuedConnection);
    };
    VideoStore::Options storeOptions;
    storeOptions.directory = QDir(m_options.dataDirectory).filePath(u"video"_s);
    storeOptions.signer = m_signer;
    storeOptions.clock = m_options.clock;
    storeOptions.storeThread = m_storeThread.get();
    storeOptions.packagingThread = m_packagingThread.get();
    storeOptions.stillsThread = m_stillsThread.get();
    storeOptions.clipsThread = m_clipsThread.get();
    storeOptions.bodyContext = this;
    storeOptions.events = std::move(events);
    storeOptions.records = m_options.records;
    storeOptions.packagerId = m_options.instanceId;
    storeOptions.packagingLeaseMs = m_options.packagingLeaseMs;
    storeOptions.freeSpaceFloorBytes = m_options.freeSpaceFloorBytes;
    m_store = std::make_unique<VideoStore>(std::move(storeOptions));
    VideoStore* store = m_store.get();
    // Posted before any route or function exists that could post a job of its own, so the records
    // are read before the store gets its first request.
    m_storeThread->post([store] { store->load(); });

    registerRoutes();
    registerFunctions();

    // The first clean-up runs once the store has read what is on disk (its jobs run in order).
    m_cleanUpTimer = new QTimer(this);
    m_cleanUpTimer->setInterval(std::chrono::milliseconds(m_options.cleanUpIntervalMs));
    connect(m_cleanUpTimer, &QTimer::timeout, this, [this] { cleanUpInBackground(this); });
    m_cleanUpTimer->start();
    cleanUpInBackground(this);
    // Videos deleted while the service was not open (their deletion removed nothing here).
    removeMediaOfDeletedVideos(this);

    // The timer is made only when a record storage was handed in. Whether that storage is shared
    // is asked inside the job, on the store's thread, where the storage may be called.
    if (m_options.records) {
        m_packagingTimer = new QTimer(this);
        // Three renewals fit into one lease, so a single late tick does not let a claim lapse: a
        // lease of 60000 ms is renewed every 20000 ms. The lower limit of 1 avoids an interval of
        // 0, with which the timer would fire on every turn of the event loop.
        m_packagingTimer->setInterval(std::chrono::milliseconds(std::max<qint64>(1, m_options.packagingLeaseMs / 3)));
        connect(m_packagingTimer, &QTimer::timeout, this, [this, store] {
            m_storeThread->post([store] {
                if (store->isShared()) {
                    // This instance's own claims are extended before lapsed ones are looked for,
                    // so that it does not come upon its own work as abandoned.
                    store->renewClaims();
                    store->resumeLapsedPackaging();
                }
            });
        });
        m_packagingTimer->start();
    }
}

VideoService::~VideoService()
{
    // The route handlers hold bare pointers to the store and its thread, so they have to go before
    // either does. The threads are then stopped while the store still exists, because jobs in the
    // queue hold the same bare pointer.
    if (m_server) {
        for (const quint64 route : std::as_const(m_routes)) {
            m_server->removeRoute(route);
        }
    }
    // The store posts to the other two and answers requests; it stops first so that nothing new
    // is started, then the workers finish what they are doing.
    m_storeThread->stop();
    m_clipsThread->stop();
    m_stillsThread->stop();
    m_packagingThread->stop();
}

// Without a server there are no routes, and prepareUpload() refuses uploads because nothing
// listens.
void VideoService::registerRoutes()
{
    if (!m_server) {
        return;
    }
    VideoStore* store = m_store.get();
    VideoWorkerThread* storeThread = m_storeThread.get();
    QPointer<LoopbackHttpServer> server = m_server;
    // Handlers run on this object's thread and hand each request to the store's thread; the
    // upload address token is checked here, where the server's key lives.
    m_routes.append(m_server->addRoute(
        kUploadPrefix,
        [store, storeThread, server](const HttpRequest& request, const QString& subPath, HttpResponder responder) {
            const QString token = request.query().queryItemValue(u"token"_s, QUrl::FullyDecoded);
            // The token is bound to one upload: it belongs to "video-upload:" followed by the id,
            // the same text prepareUpload() makes it from, so the address of one upload does not
            // open another. Both texts must change together. A wrong token, a further path segment
            // and a vanished server all get the same 404.
            if (!server || subPath.contains(u'/') || !server->isAddressToken(token, (u"video-upload:"_s + subPath).toUtf8())) {
                responder.send(404);
                return;
            }
            // A job kept in a std::function has to be copyable, so the responder, which is handed
            // on by moving, travels in a shared pointer and is moved out when the job runs.
            auto held = std::make_shared<HttpResponder>(std::move(responder));
            storeThread->post([store, request, subPath, held] { store->serveUpload(request, subPath, std::move(*held)); });
        },
        HttpRouteOptions{HttpRouteOptions::Body::Streamed, 0}));
    // Unlike an upload address, a playback address is not checked here: the store was given the
    // signer for playback tokens and receives the whole request, with its query.
    m_routes.append(m_server->addRoute(
        kStreamPrefix, [store, storeThread](const HttpRequest& request, const QString& subPath, HttpResponder responder) {
            auto held = std::make_shared<HttpResponder>(std::move(responder));
            storeThread->post([store, request, subPath, held] { store->serveStream(request, subPath, std::move(*held)); });
        }));
    m_routes.append(m_server->addRoute(
        kImagePrefix, [store, storeThread](const HttpRequest& request, const QString& subPath, HttpResponder responder) {
            auto held = std::make_shared<HttpResponder>(std::move(responder));
            storeThread->post([store, request, subPath, held] { store->serveImage(request, subPath, std::move(*held)); });
        }));
}

void VideoService::registerFunctions()
{
    FunctionDispatcher& dispatcher = *m_options.dispatcher;
    // The functions stay registered after the service is destroyed, so the handlers hold a
    // QPointer and answer unavailable() once it is null.
    const QPointer<VideoService> self(this);
    dispatcher.registerFunction(u"createFilmUploadUrl"_s, [self](QVariantMap data, Caller caller) {
        return self ? self->createFilmUploadUrl(std::move(data), std::move(caller)) : unavailable();
    });
    dispatcher.registerFunction(u"createLinkUploadUrl"_s, [self](QVariantMap data, Caller caller) {
        return self ? self->createLinkUploadUrl(std::move(data), std::move(caller)) : unavailable();
    });
    dispatcher.registerFunction(u"getFilmPlaybackToken"_s, [self](QVariantMap data, Caller caller) {
        return self ? self->getFilmPlaybackToken(std::move(data), std::move(caller)) : unavailable();
    });
    dispatcher.registerFunction(u"reconcileMuxAssets"_s, [self](QVariantMap data, Caller caller) {
        return self ? self->reconcileMuxAssets(std::move(data), std::move(caller)) : unavailable();
    });
}

// Chooses the first that applies: the public address, the configured host, the running loopback
// server, or an empty text when none can be reached. A configured host is used with a single slash
// and without `path`, while the other two have `path` appended.
QString VideoService::serverBase(const QString& configuredHost, const QString& path) const
{
    if (!m_options.publicAddress.isEmpty()) {
        // The rest of the public address is cut off because `path` brings its own leading slash.
        QString base = m_options.publicAddress.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        return base + path;
    }
    if (!configuredHost.isEmpty()) {
        return u"https://"_s + configuredHost + u'/';
    }
    if (!m_server || !m_server->isRunning()) {
        return {};
    }
    return m_server->baseUrl().toString() + path;
}

QString VideoService::streamBase() const
{
    return serverBase(m_options.hosts.streamingHost, kStreamPrefix);
}

QString VideoService::imageBase() const
{
    return serverBase(m_options.hosts.thumbnailHost, kImagePrefix);
}

// prepareUpload() takes an empty answer as a sign that no upload can be received now.
QString VideoService::uploadBase() const
{
    return serverBase(m_options.hosts.uploadHost, kUploadPrefix);
}

// Runs `work` on the store's thread and resumes the waiting coroutine with its result. `work` must
// own what it uses, since it runs later and elsewhere. After the wait only the frame's own slot is
// read and no member, so the service may be gone by then; a caller that goes on to use members has
// to check for itself.
template <typename Result>
QCoro::Task<Result> VideoService::onStore(std::function<Result(VideoStore&)> work)
{
    // A finished void future carries the answer through `slot`; a job dropped because the store
    // stopped cancels the future with the slot still empty. Only the job holds the promise: were
    // this frame to hold it too, a dropped job would never cancel it and the wait would never end.
    auto promise = std::make_shared<QPromise<void>>();
    auto slot = std::make_shared<std::optional<Result>>();
    QFuture<void> future = promise->future();
    promise->start();
    VideoStore* store = m_store.get();
    std::function<void()> job = [promise = std::move(promise), slot, store, work = std::move(work)] {
        slot->emplace(work(*store));
        promise->finish();
    };
    m_storeThread->post(std::move(job));
    co_await future;
    // The future carries no value and also resumes the wait when it is cancelled, so the slot
    // alone tells whether the work was done.
    if (!slot->has_value()) {
        fail(u"unavailable"_s, u"The video service has stopped."_s);
    }
    co_return std::move(**slot);
}

// The result of prepareUpload(): the record as the store accepted it and the address the client
// sends its bytes to.
struct VideoService::PreparedUpload {
    VideoUploadRecord record;
    QString uploadUrl;
};

// Takes film from a coach or owner in the app. The arguments are checked before any document is
// read, then the caller's role, then the tape and cut of a take. Only after that is a session
// opened in the store, and the documents that stand for it come last.
QCoro::Task<QVariantMap> VideoService::createFilmUploadUrl(QVariantMap data, Caller caller)
{
    if (!caller.isSignedIn()) {
        fail(u"unauthenticated"_s, u"Sign in to upload film."_s);
    }
    VideoUploadMetadata metadata;
    metadata.teamId = requiredId(data, u"teamId"_s);
    metadata.assetType = optionalText(data, u"assetType"_s);
    if (metadata.assetType != u"game"_s && metadata.assetType != u"take"_s) {
        fail(u"invalid-argument"_s, u"assetType-invalid"_s);
    }
    metadata.fileName = optionalText(data, u"fileName"_s);
    metadata.title = optionalText(data, u"title"_s);
    const std::optional<qint64> sizeBytes = optionalInteger(data, u"sizeBytes"_s);
    // Refuses a missing size as well as 0 and negative ones, since videoDocument() writes this
    // number into the video document.
    if (!sizeBytes || *sizeBytes < 1) {
        fail(u"invalid-argument"_s, u"sizeBytes-invalid"_s);
    }
    metadata.announcedBytes = *sizeBytes;
    metadata.gameId = optionalId(data, u"gameId"_s).value_or(QString());
    if (metadata.isTake()) {
        metadata.tapeId = requiredId(data, u"tapeId"_s);
        metadata.cutId = optionalId(data, u"cutId"_s).value_or(QString());
        metadata.sectionId = optionalId(data, u"sectionId"_s).value_or(QString());
        metadata.order = optionalInteger(data, u"order"_s);
        // A take belongs to a tape and not to a game. A gameId sent along is still checked for its
        // form but then dropped, so the video document shows none.
        metadata.gameId.clear();
    }
    metadata.uploadedBy = caller.uid;
    metadata.createdAtMs = m_options.clock->nowMs();

    const QPointer<VideoService> self(this);
    const DocumentStore documents = m_options.documents;
    if (!TeamAccess::isEditorRole(co_await TeamAccess::roleOfCaller(documents, caller, metadata.teamId))) {
        fail(u"permission-denied"_s, u"Only coaches and owners of the team can upload film."_s);
    }
    if (metadata.isTake()) {
        const DocumentSnapshot tape = co_await documents.doc(u"filmTapes/"_s + metadata.tapeId).get();
        // A tape of another team gets the same answer as one that does not exist, so the reply
        // tells nothing about other teams' tapes. The cut below is treated alike.
        if (!tape.exists() || tape.data().value(u"teamId"_s).toString() != metadata.teamId) {
            fail(u"not-found"_s, u"tape-not-found"_s);
        }
        if (!metadata.cutId.isEmpty()) {
            const DocumentSnapshot cut = co_await documents.doc(u"filmCuts/"_s + metadata.cutId).get();
            if (!cut.exists() || cut.data().value(u"teamId"_s).toString() != metadata.teamId) {
                fail(u"not-found"_s, u"cut-not-found"_s);
            }
        }
    }
    // The reads above may have outlasted the service, and prepareUpload() uses its members from
    // the start.
    if (!self) {
        fail(u"unavailable"_s, u"The video service has stopped."_s);
    }
    const PreparedUpload prepared = co_await prepareUpload(metadata);
    const VideoUploadRecord& record = prepared.record;
    // From here on the metadata must be the returned ones: prepareUpload() worked on a copy and
    // put the new video and take ids into that.
    metadata = record.metadata;
    const QString& uploadUrl = prepared.uploadUrl;

    // Video and take go out in one batch, so that neither is written without the other.
    WriteBatch batch = documents.batch();
    batch.set(documents.doc(videoPath(metadata.teamId, metadata.videoId)), videoDocument(metadata, record.uploadId));
    if (metadata.isTake()) {
        const QVariantMap take{
            {u"teamId"_s, metadata.teamId},
            {u"tapeId"_s, metadata.tapeId},
            {u"cutId"_s, metadata.cutId.isEmpty() ? QVariant() : QVariant(metadata.cutId)},
            {u"sectionId"_s, metadata.sectionId.isEmpty() ? QVariant() : QVariant(metadata.sectionId)},
            {u"order"_s, metadata.order ? QVariant(*metadata.order) : QVariant()},
            {u"videoId"_s, metadata.videoId},
            {u"status"_s, u"uploading"_s},
            {u"createdBy"_s, caller.uid},
            {u"createdAt"_s, FieldValue::serverTimestamp()},
        };
        batch.set(documents.doc(takePath(metadata.takeId)), take);
    }
    try {
        co_await batch.commit();
    } catch (...) {
        // The store already holds the session at this point. Without its documents nobody could
        // find the film, so the session is dropped before the error goes on to the caller.
        if (self) {
            dropUpload(record.uploadId);
        }
        throw;
    }
    co_return QVariantMap{
        {u"teamId"_s, metadata.teamId},
        {u"videoId"_s, metadata.videoId},
        {u"uploadId"_s, record.uploadId},
        {u"uploadUrl"_s, uploadUrl},
        {u"takeId"_s, metadata.isTake() ? QVariant(metadata.takeId) : QVariant()},
    };
}

// Shared by app and link uploads: checks the team's storage, makes the ids and the address, and
// has the store record the session. The metadata must already name the team and the creation time.
// No document is written here; the caller does that next and has to call dropUpload() if it fails.
QCoro::Task<VideoService::PreparedUpload> VideoService::prepareUpload(VideoUploadMetadata metadata)
{
    const QPointer<VideoService> self(this);
    const DocumentStore documents = m_options.documents;
    const DocumentSnapshot ledger = co_await documents.doc(ledgerPath(metadata.teamId)).get();
    const double used = numberOr(ledger.data().value(u"storageUsedSeconds"_s), 0.0);
    // A team without a cap of its own gets 72000 seconds, which is 20 hours. With 72000 used the
    // next upload is refused; with 71999 used it is let in whatever its length, which is not known
    // before processing.
    const double cap = numberOr(ledger.data().value(u"storageCapSeconds"_s), 72000.0);
    if (used >= cap) {
        fail(u"resource-exhausted"_s, u"storage-cap-reached"_s);
    }
    if (!self) {
        fail(u"unavailable"_s, u"The video service has stopped."_s);
    }
    const QString base = uploadBase();
    // A configured host or public address gives a base even without a server, but the token below
    // is made with the server's key, so both are required.
    if (base.isEmpty() || !m_server) {
        fail(u"unavailable"_s, u"The video service is not listening."_s);
    }

    PreparedUpload prepared;
    VideoUploadRecord& record = prepared.record;
    // The upload id names the session in the address, while the asset and playback ids are drawn
    // now for the asset to be made from it. The three are independent, so knowing one does not
    // give another.
    record.uploadId = m_options.random->text(kUploadIdLength, kIdAlphabet);
    record.assetId = m_options.random->text(kAssetIdLength, kIdAlphabet);
    record.playbackId = m_options.random->text(kAssetIdLength, kIdAlphabet);
    metadata.videoId = documents.newDocumentId();
    if (metadata.isTake()) {
        metadata.takeId = documents.newDocumentId();
    }
    record.metadata = metadata;
    // No byte has arrived yet, so the creation time stands for the last one.
    record.lastByteAtMs = metadata.createdAtMs;
    prepared.uploadUrl =
        base + record.uploadId + u"?token="_s + m_server->addressToken((u"video-upload:"_s + record.uploadId).toUtf8());

    // The record is captured by value because the job runs on the store's thread, apart from this
    // frame.
    std::function<std::optional<QString>(VideoStore&)> create = [record](VideoStore& store) {
        return store.createUpload(record);
    };
    const std::optional<QString> refused = co_await onStore(std::move(create));
    // createUpload() answers nothing when it succeeds and a reason when it does not. A full disk
    // is reported as a used-up resource, so that the caller can tell it from an internal error.
    if (refused) {
        if (*refused == u"server-disk-full"_s) {
            fail(u"resource-exhausted"_s, *refused);
        }
        fail(u"internal"_s, *refused);
    }
    co_return prepared;
}

// Posted without waiting for an answer, which lets it be called from a catch block, where co_await
// is not allowed. The bare store pointer holds because the destructor stops the store's thread
// before the store is freed.
void VideoService::dropUpload(const QString& uploadId)
{
    m_storeThread->post([store = m_store.get(), uploadId] { store->dropUpload(uploadId); });
}

// Takes game film from someone without an account: the link's token stands in for the sign-in, and
// the team comes from the link document, never from the request. The link is read here to refuse
// early, and again in linkUploadIn(), whose reading decides.
QCoro::Task<QVariantMap> VideoService::createLinkUploadUrl(QVariantMap data, Caller /*anyone who holds the link*/)
{
    const QVariant tokenValue = data.value(u"token"_s);
    if (tokenValue.typeId() != QMetaType::QString || !UploadLinkRecord::isToken(tokenValue.toString())) {
        fail(u"invalid-argument"_s, u"token-invalid"_s);
    }
    const QString token = tokenValue.toString();
    VideoUploadMetadata metadata;
    metadata.assetType = u"game"_s;
    metadata.uploadedVia = u"link"_s;
    metadata.uploaderName = requiredPlainText(data, u"uploaderName"_s, kMaxUploaderNameLength);
    metadata.fileName = requiredPlainText(data, u"fileName"_s, kMaxLinkFileNameLength);
    // Only a bare file name is accepted. A separator of either style refuses the name; nothing is
    // cut off.
    if (metadata.fileName.contains(u'/') || metadata.fileName.contains(u'\\')) {
        fail(u"invalid-argument"_s, u"fileName-invalid"_s);
    }
    const std::optional<qint64> sizeBytes = optionalInteger(data, u"sizeBytes"_s);
    if (!sizeBytes || *sizeBytes < 1) {
        fail(u"invalid-argument"_s, u"sizeBytes-invalid"_s);
    }
    // Judged by the announced size; a file of exactly the limit still passes. The limit goes back
    // with the error, so that the sender can be told what would fit.
    if (*sizeBytes > m_options.maxLinkUploadBytes) {
        fail(u"resource-exhausted"_s, u"file-too-large"_s,
             {{u"maxBytes"_s, m_options.maxLinkUploadBytes}});
    }
    metadata.announcedBytes = *sizeBytes;
    // The pointer is copied because the clock is read again after waits during which the service
    // may have gone.
    const Clock* clock = m_options.clock;
    metadata.createdAtMs = clock->nowMs();

    const QPointer<VideoService> self(this);
    const DocumentStore documents = m_options.documents;
    const DocumentSnapshot linkSnapshot = co_await documents.doc(u"teamUploadLinks/"_s + token).get();
    const UploadLinkRecord link = UploadLinkRecord::read(linkSnapshot, clock->nowMs());
    requireActiveLink(link);
    metadata.teamId = link.teamId;
    if (!self) {
        fail(u"unavailable"_s, u"The video service has stopped."_s);
    }
    const PreparedUpload prepared = co_await prepareUpload(metadata);
    try {
        // The time is taken anew, not from createdAtMs, so that a link that ran out while the
        // upload was being prepared is seen as expired.
        co_await documents.runTransaction(&linkUploadIn, documents, token, prepared.record.metadata,
                                          prepared.record.uploadId, clock->nowMs());
    } catch (...) {
        if (self) {
            dropUpload(prepared.record.uploadId);
        }
        throw;
    }
    // The visitor learns nothing of the team but what the page shows (its name).
    co_return QVariantMap{
        {u"videoId"_s, prepared.record.metadata.videoId},
        {u"uploadId"_s, prepared.record.uploadId},
        {u"uploadUrl"_s, prepared.uploadUrl},
    };
}

// Gathers the document and its asset first and judges afterwards, in a fixed order: membership, a
// missing document, a missing playback id, an errored video, an asset that is not the team's. Only
// when all of these pass is a token signed.
QCoro::Task<QVariantMap> VideoService::getFilmPlaybackToken(QVariantMap data, Caller caller)
{
    if (!caller.isSignedIn()) {
        fail(u"unauthenticated"_s, u"Sign in to watch film."_s);
    }
    const QString teamId = requiredId(data, u"teamId"_s);
    const QString typeName = data.contains(u"type"_s) ? optionalText(data, u"type"_s) : u"video"_s;
    const auto type = PlaybackClaims::typeFromName(typeName);
    if (!type) {
        fail(u"invalid-argument"_s, u"type-invalid"_s);
    }
    const std::optional<QString> clipId = optionalId(data, u"clipId"_s);
    const std::optional<QString> videoId = optionalId(data, u"videoId"_s);
    const std::optional<QString> gameId = optionalId(data, u"gameId"_s);
    QString path;
    // A clip goes before a video when both ids are sent. It needs its game as well, because clip
    // documents lie below the game's document.
    if (clipId) {
        if (!gameId) {
            fail(u"invalid-argument"_s, u"gameId-invalid"_s);
        }
        path = u"teams/"_s + teamId + u"/games/"_s + *gameId + u"/clips/"_s + *clipId;
    } else if (videoId) {
        path = videoPath(teamId, *videoId);
    } else {
        fail(u"invalid-argument"_s, u"videoId-invalid"_s);
    }
    std::optional<qint64> timeMs;
    if (data.contains(u"timeSec"_s) && !data.value(u"timeSec"_s).isNull()) {
        const QVariant time = data.value(u"timeSec"_s);
        const double seconds = time.toDouble();
        // Time is optional, but a value that is sent must be a real number from 0 to 1.0e9. That
        // keeps the milliseconds far inside a qint64: 12.3456 seconds become 12346 ms.
        if (!isNumber(time) || !std::isfinite(seconds) || seconds < 0 || seconds > 1.0e9) {
            fail(u"invalid-argument"_s, u"timeSec-invalid"_s);
        }
        timeMs = std::llround(seconds * 1000.0);
    }

    const QPointer<VideoService> self(this);
    const DocumentStore documents = m_options.documents;
    const DocumentSnapshot target = co_await documents.doc(path).get();
    const QVariantMap fields = target.data();
    const QString playbackId = fields.value(u"muxPlaybackId"_s).toString();
    // Only noted here and refused further down, so that someone outside the team does not learn
    // whether the film is ready.
    const bool hasPlaybackId = target.exists() && PlaybackTokenSigner::isValidPlaybackId(playbackId);
    std::optional<VideoAssetRecord> asset;
    if (hasPlaybackId) {
        if (!self) {
            fail(u"unavailable"_s, u"The video service has stopped."_s);
        }
        // Looked up here without a hop to the store's thread, once the store has read its assets.
        VideoStore::PlayableLookup lookup = m_store->lookUpPlayableAsset(playbackId);
        if (lookup.loaded) {
            asset = std::move(lookup.asset);
        } else {
            // The assets are not read yet. This job waits in the queue behind load(), which the
            // constructor posted first, so it is answered from the full list.
            std::function<std::optional<VideoAssetRecord>(VideoStore&)> find = [playbackId](VideoStore& store) {
                return store.playableAsset(playbackId);
            };
            asset = co_await onStore(std::move(find));
        }
    }
    // The caller's place in the team is read last, with no wait between it and the signing, so
    // that a member removed while the lookups above ran gets no token. Outsiders still hear
    // "permission-denied" before anything about the documents.
    if (co_await TeamAccess::roleOfCaller(documents, caller, teamId) == TeamAccess::Role::None) {
        fail(u"permission-denied"_s, u"Only members of the team can watch its film."_s);
    }
    if (!target.exists()) {
        fail(u"not-found"_s, clipId ? u"clip-not-found"_s : u"video-not-found"_s);
    }
    if (!hasPlaybackId) {
        fail(u"failed-precondition"_s, u"video not ready"_s);
    }
    // A video errored after it was ready (its media lost) keeps its playback id but plays no more.
    if (!clipId && fields.value(u"status"_s).toString() == u"errored"_s) {
        const QString reason = fields.value(u"errorReason"_s).toString();
        fail(u"failed-precondition"_s, reason.isEmpty() ? u"video errored"_s : reason);
    }
    // A playback id is only a name: the asset behind it must be this team's own, and for a video
    // (game film or a take's video) the one made for that very document. Clip documents are the
    // backend's alone; one that records its asset must name this one.
    const QString clipAsset = fields.value(u"muxAssetId"_s).toString();
    // A document of video A that carries the playback id of video B gets no token, because the
    // asset found under that id names B in its metadata. A clip has no such link to its own
    // document, so the team and, where given, the asset id decide.
    const bool owned = asset && asset->metadata.teamId == teamId
                       && (clipId ? (clipAsset.isEmpty() || clipAsset == asset->assetId)
                                  : asset->metadata.videoId == *videoId);
    if (!owned) {
        fail(u"permission-denied"_s, u"This film is not the team's."_s);
    }
    if (!self) {
        fail(u"unavailable"_s, u"The video service has stopped."_s);
    }
    PlaybackClaims claims;
    claims.playbackId = playbackId;
    claims.type = *type;
    // Counted from the moment of signing, so slow lookups take nothing from the token's lifetime.
    claims.expiresAtMs = m_options.clock->nowMs() + m_options.tokenLifetimeMs;
    claims.timeMs = timeMs;
    const QString token = m_signer->mint(claims);
    // An empty token is how mint() reports a failure; it must not reach the player as an answer.
    if (token.isEmpty()) {
        fail(u"internal"_s, u"The token could not be made."_s);
    }
    co_return QVariantMap{{u"token"_s, token}, {u"expiresAtMs"_s, claims.expiresAtMs}};
}

// Compares the team's assets in the store with its video documents, and writes those again that
// are missing or do not show their asset as ready. With dryRun the report is the same, but nothing
// is written and "applied" stays 0.
QCoro::Task<QVariantMap> VideoService::reconcileMuxAssets(QVariantMap data, Caller caller)
{
    if (!caller.isSignedIn()) {
        fail(u"unauthenticated"_s, u"Sign in first."_s);
    }
    const QString teamId = requiredId(data, u"teamId"_s);
    const QVariant dryRunValue = data.value(u"dryRun"_s);
    // The flag has to be sent as a boolean. A missing one is refused, so that no call writes just
    // because the flag was forgotten.
    if (dryRunValue.typeId() != QMetaType::Bool) {
        fail(u"invalid-argument"_s, u"dryRun-invalid"_s);
    }
    const bool dryRun = dryRunValue.toBool();
    QStringList named;
    const QVariant assetIdsValue = data.value(u"assetIds"_s);
    if (assetIdsValue.isValid() && !assetIdsValue.isNull()) {
        if (assetIdsValue.typeId() != QMetaType::QVariantList) {
            fail(u"invalid-argument"_s, u"assetIds-invalid"_s);
        }
        for (const QVariant& id : assetIdsValue.toList()) {
            if (id.typeId() != QMetaType::QString) {
                fail(u"invalid-argument"_s, u"assetIds-invalid"_s);
            }
            named.append(id.toString());
        }
    }

    const QPointer<VideoService> self(this);
    const DocumentStore documents = m_options.documents;
    // Asked after the arguments and before the store is searched. Coaches may upload film but not
    // rewrite its records, hence the stricter role here.
    if (co_await TeamAccess::roleOfCaller(documents, caller, teamId) != TeamAccess::Role::Owner) {
        fail(u"permission-denied"_s, u"Only the team's owner can reconcile its film."_s);
    }
    if (!self) {
        fail(u"unavailable"_s, u"The video service has stopped."_s);
    }
    std::function<QList<VideoAssetRecord>(VideoStore&)> list = [teamId](VideoStore& store) {
        return store.teamAssets(teamId);
    };
    const QList<VideoAssetRecord> teamAssets = co_await onStore(std::move(list));
    QList<VideoAssetRecord> scanned;
    QVariantList skipped;
    // An empty list of ids means the same as none: every asset of the team is looked at.
    if (named.isEmpty()) {
        scanned = teamAssets;
    } else {
        // An asset named by id comes back only into the team it was uploaded for; one of another
        // team is skipped, one that exists nowhere fails the call.
        std::function<QSet<QString>(VideoStore&)> existing = [named](VideoStore& store) {
            QSet<QString> found;
            for (const QString& id : named) {
                if (store.asset(id)) {
                    found.insert(id);
                }
            }
            return found;
        };
        const QSet<QString> known = co_await onStore(std::move(existing));
        for (const QString& id : std::as_const(named)) {
            const auto found = std::find_if(teamAssets.begin(), teamAssets.end(),
                                            [&](const VideoAssetRecord& asset) { return asset.assetId == id; });
            if (found != teamAssets.end()) {
                scanned.append(*found);
            } else if (known.contains(id)) {
                skipped.append(QVariantMap{{u"assetId"_s, id}, {u"reason"_s, u"other-team"_s}});
            } else {
                fail(u"not-found"_s, u"mux-asset-not-found"_s, {{u"assetId"_s, id}});
            }
        }
    }

    int ok = 0;
    QVariantList recreate;
    // Grows in step with toWrite: entry i tells whether the document for asset i is missing, and
    // the write loop below relies on both having the same order and length.
    QList<bool> recordMissing;
    QList<VideoAssetRecord> toWrite;
    const QSet<QString> namedSet(named.begin(), named.end());
    for (const VideoAssetRecord& asset : std::as_const(scanned)) {
        // An errored asset has nothing to play, so no document is made or mended for it; it is
        // only reported.
        if (!asset.isReady()) {
            skipped.append(QVariantMap{{u"assetId"_s, asset.assetId}, {u"reason"_s, u"errored"_s}});
            continue;
        }
        const DocumentSnapshot video = co_await documents.doc(videoPath(teamId, asset.metadata.videoId)).get();
        const QVariantMap fields = video.data();
        // Both the status and the playback id have to match. A document that is ready under
        // another playback id is listed to be pointed at this asset.
        if (video.exists() && fields.value(u"status"_s).toString() == u"ready"_s
            && fields.value(u"muxPlaybackId"_s).toString() == asset.playbackId) {
            ++ok;
            continue;
        }
        recordMissing.append(!video.exists());
        recreate.append(QVariantMap{
            {u"assetId"_s, asset.assetId},
            {u"type"_s, asset.metadata.assetType},
            {u"forced"_s, namedSet.contains(asset.assetId)},
            {u"durationSeconds"_s, wholeSeconds(asset.durationSeconds)},
            {u"status"_s, VideoAssetRecord::statusName(asset.status)},
        });
        toWrite.append(asset);
    }

    int applied = 0;
    if (!dryRun && !toWrite.isEmpty()) {
        WriteBatch batch = documents.batch();
        for (qsizetype i = 0; i < toWrite.size(); ++i) {
            const VideoAssetRecord& asset = toWrite.at(i);
            QVariantMap fields;
            // A missing document needs its full set of fields. An existing one gets only the five
            // below, and the merge leaves its title, game and other fields as they are.
            if (recordMissing.at(i)) {
                // A record made again from the asset alone: nobody is named as its uploader.
                fields = videoDocument(asset.metadata, asset.uploadId);
                fields.insert(u"uploadedVia"_s, u"recovered"_s);
                fields.insert(u"uploadedBy"_s, QVariant());
            }
            // Set after videoDocument(), so that the real status and the stored size replace its
            // "uploading" and the announced size.
            fields.insert(u"status"_s, VideoAssetRecord::statusName(asset.status));
            fields.insert(u"muxPlaybackId"_s, asset.playbackId);
            fields.insert(u"muxAssetId"_s, asset.assetId);
            fields.insert(u"durationSeconds"_s, wholeSeconds(asset.durationSeconds));
            fields.insert(u"sizeBytes"_s, asset.sizeBytes);
            batch.set(documents.doc(videoPath(teamId, asset.metadata.videoId)), fields, SetMode::Merge);
        }
        co_await batch.commit();
        // Counted only after the commit: a batch that fails ends the call with its error, and no
        // number is reported.
        applied = static_cast<int>(toWrite.size());
    }
    co_return QVariantMap{
        {u"teamAssets"_s, static_cast<int>(teamAssets.size())},
        {u"scanned"_s, static_cast<int>(scanned.size())},
        {u"ok"_s, ok},
        {u"recreate"_s, recreate},
        {u"skipped"_s, skipped},
        {u"applied"_s, applied},
        {u"dryRun"_s, dryRun},
    };
}

// Returns at once; the media go later on the store's thread. A video can have more than one asset,
// so every id the store reports as removed gets its own log line.
void VideoService::removeVideoMedia(const QString& teamId, const QString& videoId)
{
    VideoStore* store = m_store.get();
    m_storeThread->post([store, teamId, videoId] {
        for (const QString& assetId : store->removeVideoAssets(teamId, videoId)) {
            logLine(u"[VideoService] Removed asset %1 of deleted video %2"_s.arg(assetId, videoId));
        }
    });
}

// Shows the upload as "processing" and then lets the store package it. A failed transaction is
// only logged and packaging goes on, because publishIn() writes the outcome whatever status it
// finds. `self` must be alive at the call, since it is used before the first wait.
QCoro::Task<void> VideoService::markProcessing(QPointer<VideoService> self, VideoUploadRecord record)
{
    try {
        const DocumentStore documents = self->m_options.documents;
        co_await documents.runTransaction(&markProcessingIn, documents, record.metadata);
    } catch (const std::exception& error) {
        logLine(u"[VideoService] Cannot mark video %1 processing: %2"_s.arg(record.metadata.videoId,
                                                                              QString::fromUtf8(error.what())));
    }
    if (!self) {
        co_return;
    }
    const QString uploadId = record.uploadId;
    self->m_storeThread->post([store = self->m_store.get(), uploadId] { store->startPackaging(uploadId); });
}

// Writes the outcome into the documents first and has the store note it as published afterwards.
// Should the program stop between the two, publishing runs again, and publishIn() finds the
// outcome already shown and does not count the seconds twice.
QCoro::Task<void> VideoService::publish(QPointer<VideoService> self, VideoAssetRecord asset)
{
    bool deleted = false;
    try {
        const DocumentStore documents = self->m_options.documents;
        deleted = co_await documents.runTransaction(&publishIn, documents, asset);
    } catch (const std::exception& error) {
        // Left unpublished; the next start tries again.
        logLine(u"[VideoService] Cannot publish video %1: %2"_s.arg(asset.metadata.videoId,
                                                                     QString::fromUtf8(error.what())));
        co_return;
    }
    if (!self) {
        co_return;
    }
    const QString assetId = asset.assetId;
    // Also done for a deleted video: its outcome is settled, even though the media are removed
    // right after.
    self->m_storeThread->post([store = self->m_store.get(), assetId] { store->markPublished(assetId); });
    if (deleted) {
        // Deleted while it was uploading or being processed.
        self->removeVideoMedia(asset.metadata.teamId, asset.metadata.videoId);
        co_return;
    }
    emit self->videoPublished(asset.metadata.teamId, asset.metadata.videoId, VideoAssetRecord::statusName(asset.status));
}

// Goes through all recorded assets once at start, one video after another, and removes the media
// of those whose deletion is on record.
QCoro::Task<void> VideoService::removeMediaOfDeletedVideos(QPointer<VideoService> self)
{
    try {
        std::function<QList<VideoAssetRecord>(VideoStore&)> list = [](VideoStore& store) { return store.allAssets(); };
        const QList<VideoAssetRecord> assets = co_await self->onStore(std::move(list));
        QSet<QString> checked;
        for (const VideoAssetRecord& asset : assets) {
            const QString teamId = asset.metadata.teamId;
            const QString videoId = asset.metadata.videoId;
            // Several assets may belong to one video, which needs only one look. An asset that
            // names no video has no deletion to check, and once the service is gone the remaining
            // rounds do nothing.
            if (!self || videoId.isEmpty() || checked.contains(teamId + u'/' + videoId)) {
                continue;
            }
            checked.insert(teamId + u'/' + videoId);
            const bool deleted = co_await wasDeleted(self->m_options.documents, teamId, videoId);
            if (deleted && self) {
                self->removeVideoMedia(teamId, videoId);
            }
        }
    } catch (const std::exception& error) {
        logLine(u"[VideoService] Cannot look for the media of deleted videos: "_s + QString::fromUtf8(error.what()));
    }
}

// Works in three steps: the store closes the sessions idle for too long and returns them, their
// documents are removed, and the store then finishes with the ids whose documents are gone. The
// answer lists those ids.
QCoro::Task<QStringList> VideoService::cleanUpUploads()
{
    const QPointer<VideoService> self(this);
    const DocumentStore documents = m_options.documents;
    const qint64 nowMs = m_options.clock->nowMs();
    const qint64 idleMs = m_options.uploadIdleMs;
    std::function<QList<VideoUploadRecord>(VideoStore&)> close = [nowMs, idleMs](VideoStore& store) {
        return store.closeIdleUploads(nowMs, idleMs);
    };
    const QList<VideoUploadRecord> idle = co_await onStore(std::move(close));
    // Documents first: a session whose documents cannot be removed keeps its bytes, so that the
    // next clean-up can try again.
    QStringList removed;
    for (const VideoUploadRecord& record : idle) {
        try {
            // Each upload has its own transaction and its own catch, so one that fails does not
            // hold up the rest.
            co_await documents.runTransaction(&forgetUploadIn, documents, record);
            removed.append(record.uploadId);
            logLine(u"[VideoService] Upload %1 of video %2 took no byte for %3 days; removed"_s.arg(
                record.uploadId, record.metadata.videoId, QString::number(idleMs / (24 * 60 * 60 * 1000))));
        } catch (const std::exception& error) {
            logLine(u"[VideoService] Cannot remove the documents of idle upload %1: %2"_s.arg(
                record.uploadId, QString::fromUtf8(error.what())));
        }
    }
    if (!self) {
        co_return removed;
    }
    // The work has nothing to report, but onStore() waits for a value, so it answers a true that
    // nobody reads. It also runs with an empty list, so the store hears of the end of every sweep.
    std::function<bool(VideoStore&)> finish = [removed](VideoStore& store) {
        store.finishSweep(removed);
        return true;
    };
    co_await self->onStore(std::move(finish));
    // Checked once more because the service may have gone while the store was finishing.
    if (self) {
        emit self->uploadsCleanedUp(removed);
    }
    co_return removed;
}

// Has the store make an asset of its own for a span of an existing film, and answers the new ids.
// Failures come back as text in the result and not as an exception, so the caller has to look at
// the error before it uses the ids.
QCoro::Task<ClipMedia::Made> VideoService::makeClipMedia(ClipMediaJob job)
{
    VideoStore::ClipRequest request;
    request.teamId = job.teamId;
    request.gameId = job.gameId;
    request.clipId = job.clipId;
    request.sourcePlaybackId = job.sourcePlaybackId;
    request.startSec = job.span.startSec;
    request.endSec = job.span.endSec;
    request.assetId = m_options.random->text(kAssetIdLength, kIdAlphabet);
    request.playbackId = m_options.random->text(kAssetIdLength, kIdAlphabet);
    request.createdAtMs = m_options.clock->nowMs();
    // The answer travels through `slot`; a job dropped because the service stopped cancels the
    // future with the slot still empty (so only the job holds the promise).
    auto promise = std::make_shared<QPromise<void>>();
    auto slot = std::make_shared<std::optional<Made>>();
    QFuture<void> future = promise->future();
    promise->start();
    VideoStore* store = m_store.get();
    std::function<void()> start = [store, request, promise = std::move(promise), slot] {
        // The callback holds its own copies of the promise and the slot, so both live until it is
        // called, even when that happens after this job has returned.
        store->makeClipAsset(request, [promise, slot](std::optional<VideoAssetRecord> asset, const QString& error) {
            Made made;
            if (asset) {
                made.assetId = asset->assetId;
                made.playbackId = asset->playbackId;
            } else {
                made.error = error;
            }
            slot->emplace(std::move(made));
            promise->finish();
        });
    };
    // When post() answers false the job was not taken, so there is nothing to wait for.
    if (!m_storeThread->post(std::move(start))) {
        co_return Made{{}, {}, u"The video service has stopped."_s};
    }
    co_await future;
    // Here a stopped service is an ordinary answer, where onStore() would throw.
    if (!slot->has_value()) {
        co_return Made{{}, {}, u"The video service has stopped."_s};
    }
    co_return std::move(**slot);
}

// Does not wait or report. The team id goes along so that the store has the owner as well as the
// asset.
void VideoService::removeClipMedia(const QString& teamId, const QString& assetId)
{
    VideoStore* store = m_store.get();
    m_storeThread->post([store, teamId, assetId] { store->removeClipAsset(teamId, assetId); });
}

// Used by the timer and the constructor, where nobody awaits the task: an error that is not caught
// and logged here would go unnoticed. The next tick tries again.
QCoro::Task<void> VideoService::cleanUpInBackground(QPointer<VideoService> self)
{
    try {
        co_await self->cleanUpUploads();
    } catch (const std::exception& error) {
        logLine(u"[VideoService] The clean-up of uploads failed: "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace platform
