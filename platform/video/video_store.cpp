#include "video_store.h"

#include <platform/clock.h>
#include <platform/log.h>
#include <platform/video/playback_token.h>
#include <platform/video/upload_content_range.h>
#include <platform/video/video_packager.h>
#include <platform/video/video_span_encoder.h>
#include <platform/video/video_still_maker.h>
#include <platform/video/video_worker_thread.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <cmath>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr char kRecordSuffix[] = ".json";
constexpr char kAssetFile[] = "asset.json";
constexpr char kStillFile[] = "thumbnail.jpg";
constexpr char kPackagingSuffix[] = ".packaging";
// The moment of the still that lists show ("?time=1"), made once when the asset is packaged.
constexpr double kListStillSeconds = 1.0;
constexpr qint64 kCopyPieceBytes = 1024 * 1024;

const QByteArray kContentType = "Content-Type";
const QByteArray kTextPlain = "text/plain; charset=utf-8";

bool makeOwnerOnlyFolder(const QString& path)
{
    if (!QDir().mkpath(path)) {
        return false;
    }
    QFile::setPermissions(path, kOwnerOnlyFolder);
    return true;
}

// Replaces the file with the bytes as one step (the old file stays whole until the new one is
// complete); with forceToDisk, the new bytes reach the disk before the switch.
bool replaceFile(const QString& path, const QByteArray& bytes, bool forceToDisk)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(kOwnerOnlyFile);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    if (forceToDisk && ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QJsonObject> readJsonObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Copies bytes [from, end of source) of `sourcePath` to `targetPath` at `targetOffset`, then
// forces the target to disk.
bool copyTail(const QString& sourcePath, qint64 from, const QString& targetPath, qint64 targetOffset)
{
    QFile source(sourcePath);
    QFile target(targetPath);
    if (!source.open(QIODevice::ReadOnly) || !source.seek(from) || !target.open(QIODevice::ReadWrite)
        || !target.seek(targetOffset)) {
        return false;
    }
    for (;;) {
        const QByteArray piece = source.read(kCopyPieceBytes);
        if (piece.isEmpty()) {
            break;
        }
        if (target.write(piece) != piece.size()) {
            return false;
        }
    }
    return source.error() == QFileDevice::NoError && target.flush() && ::fsync(target.handle()) == 0;
}

bool isUploadId(const QString& id)
{
    static const QRegularExpression pattern(uR"(\A[A-Za-z0-9]{16,64}\z)"_s);
    return pattern.match(id).hasMatch();
}

QByteArray heldRange(qint64 committedBytes)
{
    return "bytes=0-" + QByteArray::number(committedBytes - 1);
}

HttpHeaders textHeaders()
{
    return {{kContentType, kTextPlain}};
}

// What the packager or the clip encoder left in `staging` made private, and the list still made
// when the media are good.
void finishStaging(const QString& staging, const VideoPackager::Result& result, int stillWidth)
{
    // The muxer writes its playlist and segments with the process's default mode.
    for (const QFileInfo& file : QDir(staging).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile::setPermissions(file.filePath(), kOwnerOnlyFile);
    }
    if (result.ok()) {
        const double stillAt = std::min(kListStillSeconds, result.durationSeconds);
        const VideoStillMaker::Result still = VideoStillMaker::makeJpeg(
            QDir(staging).filePath(QLatin1String(VideoPackager::kPlaylistName)), VideoStillMaker::Source::Asset, stillAt,
            stillWidth);
        if (still.ok()) {
            replaceFile(QDir(staging).filePath(QLatin1String(kStillFile)), still.jpeg, true);
        }
    }
}

} // namespace

VideoStore::VideoStore(Options options) : m_options(std::move(options))
{
    if (m_options.clock == nullptr) {
        m_options.clock = &Clock::system();
    }
}

VideoStore::~VideoStore() = default;

QString VideoStore::uploadsDirectory() const
{
    return QDir(m_options.directory).filePath(u"uploads"_s);
}

QString VideoStore::assetsDirectory() const
{
    return QDir(m_options.directory).filePath(u"assets"_s);
}

QString VideoStore::recordPath(const QString& uploadId) const
{
    return QDir(uploadsDirectory()).filePath(uploadId + QLatin1String(kRecordSuffix));
}

QString VideoStore::partPath(const QString& uploadId) const
{
    return QDir(uploadsDirectory()).filePath(uploadId + u".part"_s);
}

QString VideoStore::overlapPath(const QString& uploadId) const
{
    return QDir(uploadsDirectory()).filePath(uploadId + u".overlap"_s);
}

QString VideoStore::assetDirectory(const QString& assetId) const
{
    return QDir(assetsDirectory()).filePath(assetId);
}

bool VideoStore::saveRecord(const VideoUploadRecord& record, bool forceToDisk)
{
    return replaceFile(recordPath(record.uploadId), QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact),
                       forceToDisk);
}

bool VideoStore::saveAsset(const VideoAssetRecord& record, const QString& directory)
{
    return replaceFile(QDir(directory).filePath(QLatin1String(kAssetFile)),
                       QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact), true);
}

void VideoStore::load()
{
    makeOwnerOnlyFolder(m_options.directory);
    makeOwnerOnlyFolder(uploadsDirectory());
    makeOwnerOnlyFolder(assetsDirectory());

    QList<VideoUploadRecord> waiting;
    const QDir uploads(uploadsDirectory());
    for (const QString& name : uploads.entryList({u"*.json"_s}, QDir::Files)) {
        const auto json = readJsonObject(uploads.filePath(name));
        const auto record = json ? VideoUploadRecord::fromJson(*json) : std::nullopt;
        if (!record || record->uploadId + QLatin1String(kRecordSuffix) != name) {
            logLine(u"[VideoService] Unreadable upload record %1; left as it is"_s.arg(uploads.filePath(name)));
            continue;
        }
        m_uploads.insert(record->uploadId, UploadEntry{*record, false, false});
        if (record->state == VideoUploadRecord::State::Received) {
            waiting.append(*record);
        }
    }

    const QDir assets(assetsDirectory());
    for (const QString& name : assets.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.endsWith(QLatin1String(kPackagingSuffix))) {
            // Packaging was interrupted; its upload is still "received" and is packaged again.
            QDir(assets.filePath(name)).removeRecursively();
            continue;
        }
        loadAsset(assets.filePath(name));
    }

    {
        const QMutexLocker locker(&m_playableMutex);
        m_loaded = true;
    }
    for (const VideoUploadRecord& record : waiting) {
        if (m_options.events.uploadReceived) {
            m_options.events.uploadReceived(record, partPath(record.uploadId));
        }
    }
    for (const AssetEntry& entry : std::as_const(m_assets)) {
        if (!entry.record.published && m_options.events.assetProcessed) {
            m_options.events.assetProcessed(entry.record);
        }
    }
}

void VideoStore::loadAsset(const QString& directory)
{
    const auto json = readJsonObject(QDir(directory).filePath(QLatin1String(kAssetFile)));
    const auto record = json ? VideoAssetRecord::fromJson(*json) : std::nullopt;
    if (!record || record->assetId != QFileInfo(directory).fileName()) {
        logLine(u"[VideoService] Unreadable asset %1; left as it is"_s.arg(directory));
        return;
    }
    AssetEntry entry{*record, HlsPlaylist()};
    if (record->isReady()) {
        QFile file(QDir(directory).filePath(QLatin1String(VideoPackager::kPlaylistName)));
        const auto playlist = file.open(QIODevice::ReadOnly) ? HlsPlaylist::parse(file.read(16 * 1024 * 1024))
                                                              : std::nullopt;
        if (!playlist) {
            logLine(u"[VideoService] Asset %1 has no readable playlist; it is not served"_s.arg(directory));
            return;
        }
        entry.playlist = *playlist;
        m_assetByPlayback.insert(record->playbackId, record->assetId);
        const QMutexLocker locker(&m_playableMutex);
        m_playable.insert(record->playbackId, *record);
    }
    m_assets.insert(record->assetId, std::move(entry));
}

std::optional<QString> VideoStore::createUpload(const VideoUploadRecord& record)
{
    if (!isUploadId(record.uploadId) || m_uploads.contains(record.uploadId)) {
        return u"The upload id is not usable."_s;
    }
    const QStorageInfo volume(m_options.directory);
    if (volume.isValid() && volume.bytesAvailable() < record.metadata.announcedBytes) {
        return u"server-disk-full"_s;
    }
    if (!saveRecord(record, true)) {
        return u"The upload cannot be recorded."_s;
    }
    m_uploads.insert(record.uploadId, UploadEntry{record, false, false});
    return std::nullopt;
}

void VideoStore::dropUpload(const QString& uploadId)
{
    if (m_uploads.remove(uploadId) > 0) {
        QFile::remove(recordPath(uploadId));
        QFile::remove(partPath(uploadId));
        QFile::remove(overlapPath(uploadId));
    }
}

QList<VideoUploadRecord> VideoStore::closeIdleUploads(qint64 nowMs, qint64 idleMs)
{
    QList<VideoUploadRecord> idle;
    for (UploadEntry& entry : m_uploads) {
        const VideoUploadRecord& record = entry.record;
        if (entry.receiving) {
            continue; // in use: a chunk is on its way
        }
        if (record.state == VideoUploadRecord::State::Receiving && nowMs - record.lastByteAtMs >= idleMs) {
            entry.closing = true;
            idle.append(record);
            continue;
        }
        // What a body cut off mid-request left: a chunk set aside, bytes past what is held.
        QFile::remove(overlapPath(record.uploadId));
        if (record.state == VideoUploadRecord::State::Receiving
            && QFileInfo(partPath(record.uploadId)).size() > record.committedBytes) {
            QFile::resize(partPath(record.uploadId), record.committedBytes);
        }
    }
    // Files no record names: bytes of sessions removed just before a crash, partial records. A
    // record that cannot be read is left as it is, with its bytes.
    const QDir uploads(uploadsDirectory());
    for (const QString& name : uploads.entryList(QDir::Files | QDir::Hidden)) {
        const QString uploadId = name.section(u'.', 0, 0);
        const bool named = name == uploadId + QLatin1String(kRecordSuffix)
                           || ((name == uploadId + u".part"_s || name == uploadId + u".overlap"_s)
                               && QFile::exists(recordPath(uploadId)));
        if (!named) {
            QFile::remove(uploads.filePath(name));
        }
    }
    return idle;
}

void VideoStore::finishSweep(const QStringList& removedIds)
{
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        if (!it->closing) {
            ++it;
            continue;
        }
        const QString uploadId = it.key();
        if (!removedIds.contains(uploadId)) {
            it->closing = false;
            ++it;
            continue;
        }
        // The record goes first: bytes a crash leaves behind it are removed by the next sweep.
        QFile::remove(recordPath(uploadId));
        QFile::remove(partPath(uploadId));
        QFile::remove(overlapPath(uploadId));
        it = m_uploads.erase(it);
    }
}

std::optional<VideoUploadRecord> VideoStore::upload(const QString& uploadId) const
{
    const auto it = m_uploads.constFind(uploadId);
    return it == m_uploads.cend() ? std::nullopt : std::optional(it->record);
}

std::optional<VideoAssetRecord> VideoStore::asset(const QString& assetId) const
{
    const auto it = m_assets.constFind(assetId);
    return it == m_assets.cend() ? std::nullopt : std::optional(it->record);
}

std::optional<VideoAssetRecord> VideoStore::playableAsset(const QString& playbackId) const
{
    const AssetEntry* entry = readyAsset(playbackId);
    return entry != nullptr ? std::optional(entry->record) : std::nullopt;
}

VideoStore::PlayableLookup VideoStore::lookUpPlayableAsset(const QString& playbackId) const
{
    const QMutexLocker locker(&m_playableMutex);
    PlayableLookup lookup;
    lookup.loaded = m_loaded;
    const auto it = m_playable.constFind(playbackId);
    if (m_loaded && it != m_playable.cend()) {
        lookup.asset = it.value();
    }
    return lookup;
}

QList<VideoAssetRecord> VideoStore::teamAssets(const QString& teamId) const
{
    QList<VideoAssetRecord> out;
    for (const AssetEntry& entry : m_assets) {
        // Clips' media belong to clip documents, never to video documents.
        if (entry.record.metadata.teamId == teamId && entry.record.metadata.assetType != u"clip"_s) {
            out.append(entry.record);
        }
    }
    std::sort(out.begin(), out.end(), [](const VideoAssetRecord& a, const VideoAssetRecord& b) {
        return std::tie(a.metadata.createdAtMs, a.assetId) < std::tie(b.metadata.createdAtMs, b.assetId);
    });
    return out;
}

QList<VideoAssetRecord> VideoStore::allAssets() const
{
    QList<VideoAssetRecord> out;
    out.reserve(m_assets.size());
    for (const AssetEntry& entry : m_assets) {
        out.append(entry.record);
    }
    return out;
}

void VideoStore::makeClipAsset(const ClipRequest& request, ClipDone done)
{
    const AssetEntry* source = readyAsset(request.sourcePlaybackId);
    if (source == nullptr || source->record.metadata.teamId != request.teamId) {
        done(std::nullopt, u"The film's media are missing."_s);
        return;
    }
    VideoAssetRecord asset;
    asset.assetId = request.assetId;
    asset.playbackId = request.playbackId;
    asset.status = VideoAssetRecord::Status::Ready;
    asset.published = true;
    asset.metadata.teamId = request.teamId;
    asset.metadata.videoId = source->record.metadata.videoId;
    asset.metadata.assetType = u"clip"_s;
    asset.metadata.gameId = request.gameId;
    asset.metadata.cutId = request.clipId;
    asset.metadata.createdAtMs = request.createdAtMs;
    const QString playlist = QDir(assetDirectory(source->record.assetId)).filePath(QLatin1String(VideoPackager::kPlaylistName));
    const QString staging = assetDirectory(request.assetId) + QLatin1String(kPackagingSuffix);
    QDir(staging).removeRecursively();
    const bool prepared = makeOwnerOnlyFolder(staging);
    const int stillWidth = m_options.listStillMaxWidth;
    VideoWorkerThread* storeThread = m_options.storeThread;
    const double startSec = request.startSec;
    const double endSec = request.endSec;
    m_options.clipsThread->post([this, storeThread, playlist, staging, prepared, stillWidth, startSec, endSec, asset,
                                 done = std::move(done)]() mutable {
        const VideoPackager::Result result = prepared ? VideoSpanEncoder::encode(playlist, startSec, endSec, staging)
                                                      : VideoPackager::Result{u"No room to make the clip."_s};
        finishStaging(staging, result, stillWidth);
        storeThread->post([this, staging, result, asset, done = std::move(done)]() mutable {
            if (!result.ok()) {
                QDir(staging).removeRecursively();
                done(std::nullopt, *result.error);
                return;
            }
            asset.durationSeconds = result.durationSeconds;
            qint64 bytes = 0;
            for (const QFileInfo& file : QDir(staging).entryInfoList(QDir::Files)) {
                bytes += file.size();
            }
            asset.sizeBytes = bytes;
            const QString finalDirectory = assetDirectory(asset.assetId);
            QDir(finalDirectory).removeRecursively();
            if (!saveAsset(asset, staging) || !QDir().rename(staging, finalDirectory)) {
                QDir(staging).removeRecursively();
                done(std::nullopt, u"The clip's media cannot be stored."_s);
                return;
            }
            loadAsset(finalDirectory);
            done(asset, QString());
        });
    });
}

bool VideoStore::removeClipAsset(const QString& teamId, const QString& assetId)
{
    const auto it = m_assets.constFind(assetId);
    if (it == m_assets.cend() || it->record.metadata.teamId != teamId || it->record.metadata.assetType != u"clip"_s) {
        return false;
    }
    forgetAsset(assetId);
    return true;
}

void VideoStore::forgetAsset(const QString& assetId)
{
    const auto it = m_assets.find(assetId);
    if (it == m_assets.end()) {
        return;
    }
    const VideoAssetRecord& record = it->record;
    if (!record.playbackId.isEmpty()) {
        m_assetByPlayback.remove(record.playbackId);
        const QMutexLocker locker(&m_playableMutex);
        m_playable.remove(record.playbackId);
    }
    if (!QDir(assetDirectory(record.assetId)).removeRecursively()) {
        logLine(u"[VideoService] Cannot remove every file of asset %1"_s.arg(record.assetId));
    }
    m_assets.erase(it);
}

QStringList VideoStore::removeVideoAssets(const QString& teamId, const QString& videoId)
{
    QStringList removed;
    for (const AssetEntry& entry : std::as_const(m_assets)) {
        if (entry.record.metadata.teamId == teamId && entry.record.metadata.videoId == videoId) {
            removed.append(entry.record.assetId);
        }
    }
    for (const QString& assetId : std::as_const(removed)) {
        forgetAsset(assetId);
    }
    return removed;
}

void VideoStore::answerUpload(const QString& uploadId, const QByteArray& contentRange, HttpResponder& responder,
                              int status, const QByteArray& body, HttpHeaders headers)
{
    responder.send(status, body, std::move(headers));
    if (m_options.events.chunkAnswered) {
        m_options.events.chunkAnswered(uploadId, contentRange, status);
    }
}

// The resumable upload protocol, as a client of a one-time address expects it:
// - "Content-Range: bytes <first>-<last>/<total>" with exactly last-first+1 bytes of body sends a
//   chunk; without the field, a non-empty body is the whole file ("bytes 0-<n-1>/<n>").
// - "Content-Range: bytes */<total>" (or "bytes */*") with no body asks what is held.
// Answers: 308 with "Range: bytes=0-<held-1>" (no Range while nothing is held) while bytes are
// missing; 201 for the chunk that completes the file and 200 for every request after that; 400
// for a malformed range or a total other than the one the first chunk gave; 413 for a total
// beyond the size announced when the address was made; 416 (with the Range held) for a chunk
// that starts past what is held; 409 while another chunk of the same upload is being received.
void VideoStore::serveUpload(const HttpRequest& request, const QString& uploadId, HttpResponder responder)
{
    const QByteArray rangeText = request.header("Content-Range");
    const auto it = m_uploads.find(uploadId);
    if (it == m_uploads.end()) {
        responder.send(404);
        return;
    }
    if (it->closing) {
        responder.send(404); // idle for too long; being removed
        return;
    }
    if (request.method() != "PUT") {
        responder.send(405, "Upload addresses take PUT only.\n", {{kContentType, kTextPlain}, {"Allow", "PUT"}});
        return;
    }
    UploadEntry& entry = it.value();
    const VideoUploadRecord& record = entry.record;
    if (record.isComplete()) {
        // One file per address: once it is whole, every request hears so and nothing is taken.
        answerUpload(uploadId, rangeText, responder, 200);
        return;
    }

    std::optional<UploadContentRange> range;
    if (!rangeText.isEmpty()) {
        range = UploadContentRange::parse(rangeText);
    } else if (request.contentLength() > 0) {
        range = UploadContentRange{0, request.contentLength() - 1, request.contentLength()};
    }
    if (!range) {
        answerUpload(uploadId, rangeText, responder, 400, "Content-Range is missing or malformed.\n", textHeaders());
        return;
    }
    if (range->total && *range->total > record.metadata.announcedBytes) {
        answerUpload(uploadId, rangeText, responder, 413, "The file is larger than the size announced for this upload.\n",
                     textHeaders());
        return;
    }
    if (range->total && record.totalBytes >= 0 && *range->total != record.totalBytes) {
        answerUpload(uploadId, rangeText, responder, 400, "The file's total size differs from the one first sent.\n",
                     textHeaders());
        return;
    }
    if (range->isStatusQuery() && request.contentLength() != 0) {
        answerUpload(uploadId, rangeText, responder, 400, "A status question has no body.\n", textHeaders());
        return;
    }
    if (!range->isStatusQuery() && request.contentLength() != range->length()) {
        answerUpload(uploadId, rangeText, responder, 400, "Content-Length does not match Content-Range.\n",
                     textHeaders());
        return;
    }
    HttpHeaders held;
    if (record.committedBytes > 0) {
        held.append({"Range", heldRange(record.committedBytes)});
    }
    if (range->isStatusQuery()) {
        answerUpload(uploadId, rangeText, responder, 308, {}, held);
        return;
    }
    if (*range->first > record.committedBytes) {
        held.append({kContentType, kTextPlain});
        answerUpload(uploadId, rangeText, responder, 416,
                     "The chunk starts at byte " + QByteArray::number(*range->first) + " but only "
                         + QByteArray::number(record.committedBytes) + " bytes are held.\n",
                     held);
        return;
    }
    if (entry.receiving) {
        answerUpload(uploadId, rangeText, responder, 409, "Another chunk of this upload is being received.\n",
                     textHeaders());
        return;
    }
    entry.receiving = true;
    // A chunk that starts where the held bytes end is written in place; one that starts earlier
    // goes aside first, so that bytes already acknowledged are never overwritten.
    const bool inPlace = *range->first == record.committedBytes;
    const HttpResponder::BodyTarget target{inPlace ? partPath(uploadId) : overlapPath(uploadId),
                                           inPlace ? *range->first : 0};
    const UploadContentRange chunk = *range;
    VideoWorkerThread* storeThread = m_options.storeThread;
    responder.receiveBody(target, m_options.bodyContext,
                          [this, storeThread, uploadId, chunk, rangeText](const HttpResponder::BodyResult& result,
                                                                         HttpResponder answer) {
                              auto pending = std::make_shared<HttpResponder>(std::move(answer));
                              storeThread->post([this, uploadId, chunk, rangeText, result, pending] {
                                  finishChunk(uploadId, chunk, rangeText, result, std::move(*pending));
                              });
                          });
}

void VideoStore::finishChunk(const QString& uploadId, const UploadContentRange& range, const QByteArray& rangeText,
                             const HttpResponder::BodyResult& result, HttpResponder responder)
{
    const auto it = m_uploads.find(uploadId);
    if (it == m_uploads.end()) {
        responder.send(404);
        return;
    }
    UploadEntry& entry = it.value();
    entry.receiving = false;
    using Outcome = HttpResponder::BodyResult::Outcome;
    if (result.outcome == Outcome::Interrupted) {
        // The client is gone; nothing new is held, but the session was in use just now.
        if (result.bytesWritten > 0) {
            entry.record.lastByteAtMs = m_options.clock->nowMs();
        }
        return;
    }
    if (result.outcome == Outcome::Failed) {
        logLine(u"[VideoService] Cannot store a chunk of upload %1: %2"_s.arg(uploadId, result.error));
        answerUpload(uploadId, rangeText, responder, 500, "The chunk could not be stored.\n", textHeaders());
        return;
    }
    VideoUploadRecord next = entry.record;
    const qint64 first = *range.first;
    if (first < next.committedBytes) {
        const bool copied = copyTail(overlapPath(uploadId), next.committedBytes - first, partPath(uploadId),
                                     next.committedBytes);
        QFile::remove(overlapPath(uploadId));
        if (!copied) {
            logLine(u"[VideoService] Cannot store a chunk of upload %1"_s.arg(uploadId));
            answerUpload(uploadId, rangeText, responder, 500, "The chunk could not be stored.\n", textHeaders());
            return;
        }
    }
    next.totalBytes = *range.total;
    next.committedBytes = std::max(next.committedBytes, range.last + 1);
    next.lastByteAtMs = m_options.clock->nowMs();
    const bool complete = next.isComplete();
    if (complete) {
        // An interrupted chunk of an earlier, larger attempt may have left bytes past the end.
        QFile::resize(partPath(uploadId), next.totalBytes);
        next.state = VideoUploadRecord::State::Received;
    }
    if (!saveRecord(next, complete)) {
        logLine(u"[VideoService] Cannot record upload %1"_s.arg(uploadId));
        answerUpload(uploadId, rangeText, responder, 500, "The upload could not be recorded.\n", textHeaders());
        return;
    }
    entry.record = next;
    if (complete) {
        answerUpload(uploadId, rangeText, responder, 201);
        if (m_options.events.uploadReceived) {
            m_options.events.uploadReceived(next, partPath(uploadId));
        }
        return;
    }
    answerUpload(uploadId, rangeText, responder, 308, {}, {{"Range", heldRange(next.committedBytes)}});
}

void VideoStore::startPackaging(const QString& uploadId)
{
    const auto it = m_uploads.constFind(uploadId);
    if (it == m_uploads.cend() || it->record.state != VideoUploadRecord::State::Received) {
        return;
    }
    const VideoUploadRecord record = it->record;
    const QString staging = assetDirectory(record.assetId) + QLatin1String(kPackagingSuffix);
    QDir(staging).removeRecursively();
    const bool prepared = makeOwnerOnlyFolder(staging);
    const QString source = partPath(uploadId);
    const int stillWidth = m_options.listStillMaxWidth;
    VideoWorkerThread* storeThread = m_options.storeThread;
    m_options.packagingThread->post([this, storeThread, uploadId, staging, source, prepared, stillWidth] {
        VideoPackager::Result result =
            prepared ? VideoPackager::package(source, staging) : VideoPackager::Result{u"No room to package the file."_s};
        finishStaging(staging, result, stillWidth);
        storeThread->post([this, uploadId, staging, result] {
            finishPackaging(uploadId, staging, result.durationSeconds, result.error);
        });
    });
}

void VideoStore::finishPackaging(const QString& uploadId, const QString& stagingDirectory, double durationSeconds,
                                 std::optional<QString> error)
{
    const auto it = m_uploads.find(uploadId);
    if (it == m_uploads.end()) {
        QDir(stagingDirectory).removeRecursively();
        return;
    }
    VideoUploadRecord record = it->record;
    VideoAssetRecord asset;
    asset.assetId = record.assetId;
    asset.uploadId = uploadId;
    asset.metadata = record.metadata;
    asset.sizeBytes = record.totalBytes;
    if (error) {
        asset.status = VideoAssetRecord::Status::Errored;
        asset.errorReason = *error;
        // An errored asset keeps only its record.
        QDir(stagingDirectory).removeRecursively();
        makeOwnerOnlyFolder(stagingDirectory);
    } else {
        asset.status = VideoAssetRecord::Status::Ready;
        asset.playbackId = record.playbackId;
        asset.durationSeconds = durationSeconds;
    }
    const QString finalDirectory = assetDirectory(record.assetId);
    QDir(finalDirectory).removeRecursively();
    if (!saveAsset(asset, stagingDirectory) || !QDir().rename(stagingDirectory, finalDirectory)) {
        logLine(u"[VideoService] Cannot store the asset of upload %1; it is processed again at the next start"_s.arg(
            uploadId));
        QDir(stagingDirectory).removeRecursively();
        return;
    }
    record.state = VideoUploadRecord::State::Processed;
    if (!saveRecord(record, true)) {
        logLine(u"[VideoService] Cannot record upload %1"_s.arg(uploadId));
    }
    it->record = record;
    QFile::remove(partPath(uploadId));
    QFile::remove(overlapPath(uploadId));
    if (error) {
        logLine(u"[VideoService] Video %1 could not be processed: %2"_s.arg(record.metadata.videoId, *error));
    }
    loadAsset(finalDirectory);
    if (m_options.events.assetProcessed) {
        m_options.events.assetProcessed(asset);
    }
}

void VideoStore::markPublished(const QString& assetId)
{
    const auto it = m_assets.find(assetId);
    if (it == m_assets.end() || it->record.published) {
        return;
    }
    VideoAssetRecord next = it->record;
    next.published = true;
    if (saveAsset(next, assetDirectory(assetId))) {
        it->record = next;
    }
}

const VideoStore::AssetEntry* VideoStore::readyAsset(const QString& playbackId) const
{
    const auto id = m_assetByPlayback.constFind(playbackId);
    if (id == m_assetByPlayback.cend()) {
        return nullptr;
    }
    const auto it = m_assets.constFind(*id);
    return it != m_assets.cend() && it->record.isReady() ? &it.value() : nullptr;
}

// "<playbackId>.m3u8" answers the playlist with every segment address carrying the token it was
// asked with; "<playbackId>/<segment>" answers a segment the playlist names. Both need a token of
// type video for that playback id that has not expired (403 otherwise, before anything is looked
// up); an unknown playback id or segment is 404.
void VideoStore::serveStream(const HttpRequest& request, const QString& subPath, HttpResponder responder)
{
    if (request.method() != "GET" && request.method() != "HEAD") {
        responder.send(405, {}, {{"Allow", "GET, HEAD"}});
        return;
    }
    QString playbackId;
    QString segment;
    if (subPath.endsWith(u".m3u8"_s) && !subPath.contains(u'/')) {
        playbackId = subPath.chopped(5);
    } else {
        const qsizetype slash = subPath.indexOf(u'/');
        playbackId = subPath.left(slash);
        segment = slash > 0 ? subPath.mid(slash + 1) : QString();
        if (segment.isEmpty()) {
            responder.send(404);
            return;
        }
    }
    const QString token = request.query().queryItemValue(u"token"_s, QUrl::FullyDecoded);
    const auto claims = m_options.signer->verify(token, m_options.clock->nowMs());
    if (!claims || claims->type != PlaybackClaims::Type::Video || claims->playbackId != playbackId) {
        responder.send(403, "The token is missing, expired or not valid for this address.\n", textHeaders());
        return;
    }
    const AssetEntry* entry = readyAsset(playbackId);
    if (entry == nullptr) {
        responder.send(404);
        return;
    }
    if (segment.isEmpty()) {
        responder.send(200, entry->playlist.withTokens(playbackId + u'/', token),
                       {{kContentType, "application/vnd.apple.mpegurl"}, {"Cache-Control", "no-store"}});
        return;
    }
    if (!entry->playlist.hasSegment(segment)) {
        responder.send(404);
        return;
    }
    responder.sendFile(QDir(assetDirectory(entry->record.assetId)).filePath(segment), {{kContentType, "video/mp2t"}});
}

// "<playbackId>/thumbnail.jpg" answers a still with a token of type thumbnail for that playback
// id. The moment is the one inside the token when it names one (a frame still, at the video's own
// width); otherwise the "time" parameter in seconds, 1 when absent (a list still, at most
// listStillMaxWidth wide). Moments past the end show the last frame.
void VideoStore::serveImage(const HttpRequest& request, const QString& subPath, HttpResponder responder)
{
    if (request.method() != "GET" && request.method() != "HEAD") {
        responder.send(405, {}, {{"Allow", "GET, HEAD"}});
        return;
    }
    const QString suffix = u"/thumbnail.jpg"_s;
    if (!subPath.endsWith(suffix)) {
        responder.send(404);
        return;
    }
    const QString playbackId = subPath.chopped(suffix.size());
    const QUrlQuery query = request.query();
    const auto claims =
        m_options.signer->verify(query.queryItemValue(u"token"_s, QUrl::FullyDecoded), m_options.clock->nowMs());
    if (!claims || claims->type != PlaybackClaims::Type::Thumbnail || claims->playbackId != playbackId) {
        responder.send(403, "The token is missing, expired or not valid for this address.\n", textHeaders());
        return;
    }
    double seconds = kListStillSeconds;
    if (claims->timeMs) {
        seconds = static_cast<double>(*claims->timeMs) / 1000.0;
    } else if (query.hasQueryItem(u"time"_s)) {
        bool ok = false;
        seconds = query.queryItemValue(u"time"_s).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0) {
            responder.send(400, "The time is not a number of seconds.\n", textHeaders());
            return;
        }
    }
    const AssetEntry* entry = readyAsset(playbackId);
    if (entry == nullptr) {
        responder.send(404);
        return;
    }
    const QString directory = assetDirectory(entry->record.assetId);
    const QString cached = QDir(directory).filePath(QLatin1String(kStillFile));
    if (!claims->timeMs && seconds == kListStillSeconds && QFile::exists(cached)) {
        responder.sendFile(cached, {{kContentType, "image/jpeg"}});
        return;
    }
    if (m_pendingStills >= m_options.maxPendingStills) {
        responder.send(503, "Too many pictures are being made; try again.\n", {{kContentType, kTextPlain}, {"Retry-After", "1"}});
        return;
    }
    ++m_pendingStills;
    const double at = std::min(seconds, entry->record.durationSeconds);
    const int width = claims->timeMs ? 0 : m_options.listStillMaxWidth;
    const QString playlist = QDir(directory).filePath(QLatin1String(VideoPackager::kPlaylistName));
    auto held = std::make_shared<HttpResponder>(std::move(responder));
    VideoWorkerThread* storeThread = m_options.storeThread;
    m_options.stillsThread->post([this, storeThread, playlist, at, width, held] {
        const VideoStillMaker::Result still = VideoStillMaker::makeJpeg(playlist, VideoStillMaker::Source::Asset, at, width);
        if (still.ok()) {
            held->send(200, still.jpeg, {{kContentType, "image/jpeg"}});
        } else {
            held->send(500, "The picture could not be made.\n", textHeaders());
        }
        storeThread->post([this] { --m_pendingStills; });
    });
}

} // namespace platform
