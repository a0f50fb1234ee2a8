/*
 * Keeps uploads and packaged assets on disk in step with their records, and answers the HTTP
 * requests that fill and read them. An upload's chunks gather in a ".part" file until its record
 * turns Received; after the uploadReceived event, startPackaging builds the asset in a staging
 * folder on another thread, and finishPackaging puts it in place, records it and emits
 * assetProcessed. The sets and maps of ids and assets have no lock, so other threads post back to
 * the store's thread before touching them; the playable map alone has a mutex. A sweep takes two
 * calls, closeIdleUploads and then finishSweep, and the sessions it closes answer 404 in between.
 */
#include "video_store.h"

#include <platform/clock.h>
#include <platform/log.h>
#include <platform/video/file_video_record_storage.h>
#include <platform/video/owner_only_files.h>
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
constexpr char kRecordSuffix[] = ".json";
constexpr char kStillFile[] = "thumbnail.jpg";
// Marks a staging folder. Its name is "<assetId>.packaging", followed by "-<packagerId>" with
// shared records, which is why load matches the suffix at the end of a name and startPackaging
// matches it with a wildcard behind.
constexpr char kPackagingSuffix[] = ".packaging";
// The moment of the still that lists show ("?time=1"), made once when the asset is packaged.
constexpr double kListStillSeconds = 1.0;
// Limits the memory copyTail needs to 1 MiB, however long the chunk is.
constexpr qint64 kCopyPieceBytes = 1024 * 1024;

const QByteArray kContentType = "Content-Type";
const QByteArray kTextPlain = "text/plain; charset=utf-8";

// Copies bytes [from, end of source) of `sourcePath` to `targetPath` at `targetOffset`, then
// forces the target to disk.
bool copyTail(const QString& sourcePath, qint64 from, const QString& targetPath, qint64 targetOffset)
{
    QFile source(sourcePath);
    QFile target(targetPath);
    // ReadWrite opens the target without emptying it, where WriteOnly alone would truncate it and
    // lose the bytes already held. It also creates the file for an upload's first chunk.
    if (!source.open(QIODevice::ReadOnly) || !source.seek(from) || !target.open(QIODevice::ReadWrite)
        || !target.seek(targetOffset)) {
        return false;
    }
    for (;;) {
        const QByteArray piece = source.read(kCopyPieceBytes);
        // An empty piece means either the end of the source or a read error; source.error() below
        // tells the two apart.
        if (piece.isEmpty()) {
            break;
        }
        if (target.write(piece) != piece.size()) {
            return false;
        }
    }
    // flush only hands Qt's buffer to the system; fsync waits for the disk. A caller that gets
    // true may therefore count the bytes as held.
    return source.error() == QFileDevice::NoError && target.flush() && ::fsync(target.handle()) == 0;
}

// The id becomes part of file names, so only 16 to 64 letters and digits pass: no slash can lead
// to another folder, and no dot can confuse the sweep, which reads the id up to the first dot. \z
// also refuses a trailing line break, which $ would let through.
bool isUploadId(const QString& id)
{
    static const QRegularExpression pattern(uR"(\A[A-Za-z0-9]{16,64}\z)"_s);
    return pattern.match(id).hasMatch();
}

// The last position is inclusive, so 1000 held bytes give "bytes=0-999". At least one byte must be
// held; callers leave the header out at zero.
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
        // Film shorter than a second has no frame at 1.0, so the moment moves to its end: for 0.4
        // seconds, min(1.0, 0.4) gives 0.4.
        const double stillAt = std::min(kListStillSeconds, result.durationSeconds);
        const VideoStillMaker::Result still = VideoStillMaker::makeJpeg(
            QDir(staging).filePath(QLatin1String(VideoPackager::kPlaylistName)), VideoStillMaker::Source::Asset, stillAt,
            stillWidth);
        // A still that cannot be made does not fail the asset: serveImage finds no stored picture
        // and makes one when asked.
        if (still.ok()) {
            OwnerOnlyFiles::replace(QDir(staging).filePath(QLatin1String(kStillFile)), still.jpeg, true);
        }
    }
}

} // namespace

// Fills in what the options leave out: the system clock, and record files under the store's own
// directory. m_records is read from m_options after the move, so m_options has to be declared
// before it in the class.
VideoStore::VideoStore(Options options) : m_options(std::move(options)), m_records(m_options.records)
{
    if (m_options.clock == nullptr) {
        m_options.clock = &Clock::system();
    }
    if (!m_records) {
        m_records = std::make_shared<FileVideoRecordStorage>(m_options.directory);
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

// Holds the upload's bytes from position 0. Only the first committedBytes of them count; a chunk
// that was cut off may have left more behind.
QString VideoStore::partPath(const QString& uploadId) const
{
    return QDir(uploadsDirectory()).filePath(uploadId + u".part"_s);
}

// One fixed name per upload is enough, because m_receiving admits a single chunk of it at a time
// and this file is used only when no other instance shares the records.
QString VideoStore::overlapPath(const QString& uploadId) const
{
    return QDir(uploadsDirectory()).filePath(uploadId + u".overlap"_s);
}

// Each call gives a new name, such as "<uploadId>.<packagerId>-7.chunk" for the seventh, so chunks
// that several instances receive for one upload never meet in one file.
QString VideoStore::chunkPath(const QString& uploadId)
{
    return QDir(uploadsDirectory())
        .filePath(uploadId + u'.' + m_options.packagerId + u'-' + QString::number(++m_chunkSerial) + u".chunk"_s);
}

QString VideoStore::assetDirectory(const QString& assetId) const
{
    return QDir(assetsDirectory()).filePath(assetId);
}

QString VideoStore::stagingDirectory(const QString& assetId) const
{
    // Instances sharing the folder each stage in a folder of their own.
    return assetDirectory(assetId) + QLatin1String(kPackagingSuffix)
           + (m_records->isShared() ? u'-' + m_options.packagerId : QString());
}

// A floor of zero or less turns the check off, and a volume that cannot be examined counts as
// having room. With a floor of 10 GB and 12 GB available, a chunk of 2 GB is taken, as exactly 10
// GB remain, and a larger one is not.
bool VideoStore::hasFreeSpaceFor(qint64 bytes) const
{
    if (m_options.freeSpaceFloorBytes <= 0) {
        return true;
    }
    const QStorageInfo volume(uploadsDirectory());
    return !volume.isValid() || volume.bytesAvailable() - bytes >= m_options.freeSpaceFloorBytes;
}

// Brings folders, records and memory into agreement after a start, then hands out unfinished work.
// Events come last, once byte counts are corrected and assets are loaded, so that a handler finds
// the store complete. Uploads still Received and assets not yet published are announced again,
// which is how interrupted work goes on.
void VideoStore::load()
{
    // Has to be read before makeFolder creates the folder. markMediaLost relies on it: when the
    // folder was absent, perhaps on a volume not mounted yet, ready videos must not be turned into
    // errored ones.
    m_assetsFolderFound = QFileInfo(assetsDirectory()).isDir();
    OwnerOnlyFiles::makeFolder(m_options.directory);
    OwnerOnlyFiles::makeFolder(uploadsDirectory());
    OwnerOnlyFiles::makeFolder(assetsDirectory());

    const std::optional<VideoRecordStorage::Contents> contents = m_records->load();
    // A failed read does not stop the start; the loops over contents below then see empty lists.
    if (!contents) {
        logLine(u"[VideoService] Cannot read the records of uploads and assets"_s);
    }
    if (!m_records->isShared()) {
        // Packaging was interrupted; its upload is still "received" and is packaged again. (A
        // shared folder's staging may be another instance's work in progress: each packager
        // clears its own when it claims the upload.)
        const QDir assets(assetsDirectory());
        for (const QString& name : assets.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name.endsWith(QLatin1String(kPackagingSuffix))) {
                QDir(assets.filePath(name)).removeRecursively();
            }
        }
    }
    QList<VideoUploadRecord> waiting;
    for (const VideoUploadRecord& record : contents ? contents->uploads : QList<VideoUploadRecord>()) {
        countDownToFile(record);
    }
    // Read again instead of taken from contents, because countDownToFile may have turned a
    // Received upload back to Receiving, and that one must wait for its missing bytes.
    for (const VideoUploadRecord& record : m_records->uploads()) {
        if (record.state == VideoUploadRecord::State::Received) {
            waiting.append(record);
        }
    }
    QList<VideoAssetRecord> unpublished;
    for (const VideoAssetRecord& record : contents ? contents->assets : QList<VideoAssetRecord>()) {
        // The record comes back as it now stands: a ready video whose playlist is gone returns
        // errored and unpublished, so the event below tells its document of the loss.
        const std::optional<VideoAssetRecord> held = loadAsset(record);
        if (held && !held->published) {
            unpublished.append(*held);
        }
    }

    {
        // lookUpPlayableAsset reads m_loaded under the same mutex. Until it is set, an id that is
        // not found means "not known yet", not "no such asset".
        const QMutexLocker locker(&m_playableMutex);
        m_loaded = true;
    }
    for (const VideoUploadRecord& record : std::as_const(waiting)) {
        if (m_options.events.uploadReceived) {
            m_options.events.uploadReceived(record, partPath(record.uploadId));
        }
    }
    for (const VideoAssetRecord& record : std::as_const(unpublished)) {
        if (m_options.events.assetProcessed) {
            m_options.events.assetProcessed(record);
        }
    }
}

// A record may count more bytes than the file holds when the two were put back from backups made
// at different moments; the bytes missing are asked for again, and nothing is counted that is not
// on disk. A file that holds more is left as it is (the record was not forced to disk).
void VideoStore::countDownToFile(const VideoUploadRecord& record)
{
    // A processed upload's ".part" file has been removed, so its absence is no loss; and with
    // nothing counted there is nothing to lower.
    if (record.state == VideoUploadRecord::State::Processed || record.committedBytes == 0) {
        return;
    }
    const QString path = partPath(record.uploadId);
    qint64 held = 0;
    const VideoRecordStorage::Change change =
        m_records->changeUpload(record.uploadId, true, [&](const VideoUploadRecord& current) {
            // Measured inside the change, against the record as it stands at that moment, since
            // another instance may have advanced it since it was loaded. A record that counts 5000
            // bytes over a file of 3000 goes down to 3000, and the client resumes there.
            held = QFileInfo::exists(path) ? QFileInfo(path).size() : 0;
            if (current.state == VideoUploadRecord::State::Processed || held >= current.committedBytes) {
                return std::optional<VideoUploadRecord>();
            }
            VideoUploadRecord next = current;
            next.committedBytes = held;
            // Applies to an upload that was already Received too; otherwise packaging would start
            // on a file that lacks its end.
            next.state = VideoUploadRecord::State::Receiving;
            return std::optional(next);
        });
    if (change == VideoRecordStorage::Change::Stored) {
        logLine(u"[VideoService] Upload %1 holds %2 bytes, fewer than its record counted; counted down to them"_s.arg(
            record.uploadId, QString::number(held)));
    }
}

// Enters a stored asset into the in-memory maps. A ready one must have a playlist that parses,
// which is kept so that serveStream need not read the file for each request; without it the asset
// goes to markMediaLost. The caller gets the record as it ended up, or nothing when a loss could
// not be recorded.
std::optional<VideoAssetRecord> VideoStore::loadAsset(const VideoAssetRecord& record)
{
    const QString directory = assetDirectory(record.assetId);
    AssetEntry entry{record, HlsPlaylist()};
    if (record.isReady()) {
        QFile file(QDir(directory).filePath(QLatin1String(VideoPackager::kPlaylistName)));
        // The read stops at 16 MiB, so a damaged, oversized file cannot fill the memory.
        const auto playlist = file.open(QIODevice::ReadOnly) ? HlsPlaylist::parse(file.read(16 * 1024 * 1024))
                                                              : std::nullopt;
        if (!playlist) {
            logLine(u"[VideoService] Asset %1 has no readable playlist; it is not served"_s.arg(directory));
            return markMediaLost(record);
        }
        entry.playlist = *playlist;
        m_assetByPlayback.insert(record.playbackId, record.assetId);
        const QMutexLocker locker(&m_playableMutex);
        m_playable.insert(record.playbackId, record);
    } else if (!record.playbackId.isEmpty()) {
        m_assetByPlayback.insert(record.playbackId, record.assetId); // lost media: answered 410
    }
    m_assets.insert(record.assetId, std::move(entry));
    return record;
}

// Turns an asset whose files are gone into an errored one, first in the records and, only if that
// succeeds, in memory. Nothing returned means nothing changed. The record has to come by value: it
// may be a copy of an entry in m_assets, and the insert at the end replaces that entry.
std::optional<VideoAssetRecord> VideoStore::markMediaLost(VideoAssetRecord record)
{
    if (!m_assetsFolderFound) {
        return std::nullopt; // the media folder may only be missing for now
    }
    VideoAssetRecord lost = record;
    lost.status = VideoAssetRecord::Status::Errored;
    lost.errorReason = QString::fromUtf8(kMediaLostReason);
    // A clip's media belong to its clip document, never to a video document: nothing to publish.
    lost.published = record.metadata.assetType == u"clip"_s;
    if (!m_records->replaceAsset(lost, assetDirectory(record.assetId))) {
        logLine(u"[VideoService] Asset %1 has lost its media files and cannot be recorded as errored"_s.arg(
            record.assetId));
        return std::nullopt;
    }
    logLine(u"[VideoService] Video %1 has lost its media files (asset %2); it is errored"_s.arg(record.metadata.videoId,
                                                                                            record.assetId));
    {
        // From here on lookUpPlayableAsset no longer finds the asset, while m_assetByPlayback
        // keeps its id, so that lostAsset can tell lost media from an unknown address.
        const QMutexLocker locker(&m_playableMutex);
        m_playable.remove(record.playbackId);
    }
    m_assetByPlayback.insert(record.playbackId, record.assetId);
    m_assets.insert(record.assetId, AssetEntry{lost, HlsPlaylist()});
    return lost;
}

// False means that the loss could not be recorded and nothing was sent, so the caller goes on with
// its usual answer. After true the request is answered and the entry the caller held has been
// replaced, so the caller must return without using either.
bool VideoStore::answerMediaLost(VideoAssetRecord record, HttpResponder& responder)
{
    const std::optional<VideoAssetRecord> lost = markMediaLost(record);
    if (!lost) {
        return false;
    }
    if (!lost->published && m_options.events.assetProcessed) {
        m_options.events.assetProcessed(*lost);
    }
    responder.send(410, lost->errorReason.toUtf8() + '\n', textHeaders());
    return true;
}

// Looks in memory only, so callers ask readyAsset first, which with shared records also brings in
// an asset another instance made. It finds an id that is known but whose record is not ready.
const VideoStore::AssetEntry* VideoStore::lostAsset(const QString& playbackId) const
{
    const auto id = m_assetByPlayback.constFind(playbackId);
    const auto it = id != m_assetByPlayback.cend() ? m_assets.constFind(*id) : m_assets.cend();
    return it != m_assets.cend() && !it->record.isReady() ? &it.value() : nullptr;
}

// Returns nothing on success and the reason otherwise. Only the record is made here; the ".part"
// file appears with the first chunk. Space for the announced size is checked but not reserved, and
// serveUpload checks again for each chunk when a free-space floor is set.
std::optional<QString> VideoStore::createUpload(const VideoUploadRecord& record)
{
    if (!isUploadId(record.uploadId)) {
        return u"The upload id is not usable."_s;
    }
    const QStorageInfo volume(m_options.directory);
    if (volume.isValid() && volume.bytesAvailable() < record.metadata.announcedBytes) {
        return u"server-disk-full"_s;
    }
    if (!m_records->createUpload(record)) {
        return u"The upload cannot be recorded."_s;
    }
    return std::nullopt;
}

// The files go only once the record is gone; a record left behind without its file would count
// bytes that nothing holds.
void VideoStore::dropUpload(const QString& uploadId)
{
    if (m_records->removeUpload(uploadId)) {
        QFile::remove(partPath(uploadId));
        QFile::remove(overlapPath(uploadId));
    }
}

// First half of a sweep. Idle sessions are put in m_closing, so that serveUpload refuses them, and
// returned, so that the caller can remove their documents; their records and ".part" files stay
// until finishSweep. Left-over files of other sessions are cleared on the way.
QList<VideoUploadRecord> VideoStore::closeIdleUploads(qint64 nowMs, qint64 idleMs)
{
    const bool shared = m_records->isShared();
    QList<VideoUploadRecord> idle;
    QSet<QString> known;
    for (const VideoUploadRecord& record : m_records->uploads()) {
        known.insert(record.uploadId);
        if (m_receiving.contains(record.uploadId)) {
            continue; // in use: a chunk is on its way
        }
        // Only a session still Receiving can be idle; a Received one waits for packaging and keeps
        // its bytes however old it is. The limit itself counts: with idleMs of seven days, a last
        // byte exactly seven days ago is enough.
        if (record.state == VideoUploadRecord::State::Receiving && nowMs - record.lastByteAtMs >= idleMs) {
            m_closing.insert(record.uploadId);
            idle.append(record);
            continue;
        }
        if (shared) {
            continue; // another instance may be receiving a chunk of it right now
        }
        // What a body cut off mid-request left: a chunk set aside, bytes past what is held.
        QFile::remove(overlapPath(record.uploadId));
        // A chunk written in place reaches the file before the record counts it, so one that was
        // cut off leaves the file too long: 5000 bytes with 3000 counted are cut back to 3000.
        if (record.state == VideoUploadRecord::State::Receiving
            && QFileInfo(partPath(record.uploadId)).size() > record.committedBytes) {
            QFile::resize(partPath(record.uploadId), record.committedBytes);
        }
    }
    // Files no record names: bytes of sessions removed just before a crash, partial records. A
    // record file that cannot be read is left as it is, with its bytes; so is a chunk another
    // instance may still be receiving (younger than the idle time).
    const QDir uploads(uploadsDirectory());
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    for (const QFileInfo& file : uploads.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = file.fileName();
        const QString uploadId = name.section(u'.', 0, 0);
        const bool recorded = known.contains(uploadId) || QFile::exists(uploads.filePath(uploadId + QLatin1String(kRecordSuffix)));
        const bool isChunk = name.endsWith(u".chunk"_s);
        // Whatever matches no rule here is deleted, names of an unknown form included, so a new
        // kind of file in this folder needs a rule of its own.
        bool keep = name == uploadId + QLatin1String(kRecordSuffix)
                    || (recorded && (name == uploadId + u".part"_s || name == uploadId + u".overlap"_s));
        if (isChunk) {
            // m_receiving knows only this instance's requests. For a chunk another instance may be
            // writing, the file's age is the only sign available.
            keep = m_receiving.contains(uploadId) || (shared && file.lastModified().msecsTo(now) < idleMs);
        }
        if (!keep) {
            QFile::remove(file.filePath());
        }
    }
    return idle;
}

// Second half of a sweep; removedIds names the sessions whose documents are gone. The exchange
// empties m_closing at once, so sessions not named accept chunks again.
void VideoStore::finishSweep(const QStringList& removedIds)
{
    const QSet<QString> closing = std::exchange(m_closing, {});
    for (const QString& uploadId : closing) {
        if (!removedIds.contains(uploadId)) {
            continue; // opened again; the next sweep tries again
        }
        // The record goes first: bytes a crash leaves behind it are removed by the next sweep.
        m_records->removeUpload(uploadId);
        QFile::remove(partPath(uploadId));
        QFile::remove(overlapPath(uploadId));
    }
}

std::optional<VideoUploadRecord> VideoStore::upload(const QString& uploadId) const
{
    return m_records->upload(uploadId);
}

std::optional<VideoAssetRecord> VideoStore::asset(const QString& assetId) const
{
    return m_records->asset(assetId);
}

// Goes through readyAsset, which may change the unlocked maps, so it belongs on the store's
// thread. In return it also finds assets made by another instance, which lookUpPlayableAsset
// cannot.
std::optional<VideoAssetRecord> VideoStore::playableAsset(const QString& playbackId)
{
    const AssetEntry* entry = readyAsset(playbackId);
    return entry != nullptr ? std::optional(entry->record) : std::nullopt;
}

// Answers from the playable map alone, under its mutex. A lookup with loaded false leaves the
// question open, to be asked on the store's thread; one with loaded true and no asset settles it,
// which happens only when the records are not shared.
VideoStore::PlayableLookup VideoStore::lookUpPlayableAsset(const QString& playbackId) const
{
    const QMutexLocker locker(&m_playableMutex);
    PlayableLookup lookup;
    lookup.loaded = m_loaded;
    const auto it = m_playable.constFind(playbackId);
    if (m_loaded && it != m_playable.cend()) {
        lookup.asset = it.value();
    } else if (m_records->isShared()) {
        // Another instance may have made it since: only the store's thread knows.
        lookup.loaded = false;
    }
    return lookup;
}

QList<VideoAssetRecord> VideoStore::teamAssets(const QString& teamId) const
{
    QList<VideoAssetRecord> out;
    for (const VideoAssetRecord& asset : m_records->assets()) {
        // Clips' media belong to clip documents, never to video documents.
        if (asset.metadata.teamId == teamId && asset.metadata.assetType != u"clip"_s) {
            out.append(asset);
        }
    }
    // Oldest first; the asset id decides between assets made in the same millisecond, so the order
    // does not vary from call to call.
    std::sort(out.begin(), out.end(), [](const VideoAssetRecord& a, const VideoAssetRecord& b) {
        return std::tie(a.metadata.createdAtMs, a.assetId) < std::tie(b.metadata.createdAtMs, b.assetId);
    });
    return out;
}

// Unlike teamAssets, this includes clips and keeps the order the records give.
QList<VideoAssetRecord> VideoStore::allAssets() const
{
    return m_records->assets();
}

// Encodes a span of a ready video into an asset of its own: checks and staging folder here, the
// encode on the clips thread, storing and recording back on the store's thread. Each path calls
// done exactly once, with the asset or with a reason. Film of another team gets the same answer as
// film that is missing.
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
    // Set from the start, so that load does not announce the clip as an outcome that still has to
    // reach a video document.
    asset.published = true;
    asset.metadata.teamId = request.teamId;
    // The source film's id, so that removeVideoAssets for that film removes its clips as well.
    asset.metadata.videoId = source->record.metadata.videoId;
    asset.metadata.assetType = u"clip"_s;
    asset.metadata.gameId = request.gameId;
    // For a clip this field holds the clip's own id.
    asset.metadata.cutId = request.clipId;
    asset.metadata.createdAtMs = request.createdAtMs;
    const QString playlist = QDir(assetDirectory(source->record.assetId)).filePath(QLatin1String(VideoPackager::kPlaylistName));
    const QString staging = stagingDirectory(request.assetId);
    QDir(staging).removeRecursively();
    const bool prepared = OwnerOnlyFiles::makeFolder(staging);
    const int stillWidth = m_options.listStillMaxWidth;
    VideoWorkerThread* storeThread = m_options.storeThread;
    // Copied for the clips thread: the request is the caller's, and the source entry may be
    // replaced while the encode waits, so the task must hold no reference to either.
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
            // An uploaded asset takes its size from the uploaded file. A clip has no such file, so
            // the staged files are added up, playlist and still included.
            qint64 bytes = 0;
            for (const QFileInfo& file : QDir(staging).entryInfoList(QDir::Files)) {
                bytes += file.size();
            }
            asset.sizeBytes = bytes;
            const QString finalDirectory = assetDirectory(asset.assetId);
            QDir(finalDirectory).removeRecursively();
            if (!m_records->stageAsset(asset, staging) || !QDir().rename(staging, finalDirectory)) {
                QDir(staging).removeRecursively();
                done(std::nullopt, u"The clip's media cannot be stored."_s);
                return;
            }
            if (m_records->addAsset(asset, finalDirectory) != VideoRecordStorage::Added::Added) {
                QDir(finalDirectory).removeRecursively();
                done(std::nullopt, u"The clip's media cannot be stored."_s);
                return;
            }
            loadAsset(asset);
            done(asset, QString());
        });
    });
}

// Returns false and touches nothing when the id is unknown, belongs to another team or is not a
// clip, so uploaded film cannot be removed this way. True means the removal was tried; forgetAsset
// reports a failure only in the log.
bool VideoStore::removeClipAsset(const QString& teamId, const QString& assetId)
{
    const std::optional<VideoAssetRecord> record = m_records->asset(assetId);
    if (!record || record->metadata.teamId != teamId || record->metadata.assetType != u"clip"_s) {
        return false;
    }
    forgetAsset(assetId);
    return true;
}

// The record goes first, so that no record ever names files that are gone.
void VideoStore::forgetAsset(const QString& assetId)
{
    const std::optional<VideoAssetRecord> stored = m_records->asset(assetId);
    const auto it = m_assets.find(assetId);
    // When the record is already gone, perhaps through another instance, the entry in memory
    // stands in for it, so that this instance's maps and the folder are still cleared.
    const std::optional<VideoAssetRecord> record =
        stored ? stored : (it != m_assets.end() ? std::optional(it->record) : std::nullopt);
    if (!record) {
        return;
    }
    // If the record cannot be removed, maps and files stay as they are and the asset remains
    // whole.
    if (stored && !m_records->removeAsset(assetId)) {
        logLine(u"[VideoService] Cannot remove the record of asset %1"_s.arg(assetId));
        return;
    }
    if (!record->playbackId.isEmpty()) {
        m_assetByPlayback.remove(record->playbackId);
        const QMutexLocker locker(&m_playableMutex);
        m_playable.remove(record->playbackId);
    }
    if (!QDir(assetDirectory(assetId)).removeRecursively()) {
        logLine(u"[VideoService] Cannot remove every file of asset %1"_s.arg(assetId));
    }
    m_assets.remove(assetId);
}

// Collects the ids before removing anything, because forgetAsset changes the records being walked.
// The list returned names the assets found, even one whose record could not be removed.
QStringList VideoStore::removeVideoAssets(const QString& teamId, const QString& videoId)
{
    QStringList removed;
    for (const VideoAssetRecord& asset : m_records->assets()) {
        if (asset.metadata.teamId == teamId && asset.metadata.videoId == videoId) {
            removed.append(asset.assetId);
        }
    }
    for (const QString& assetId : std::as_const(removed)) {
        forgetAsset(assetId);
    }
    return removed;
}

// Sends an upload's answer and reports it through chunkAnswered, with Content-Range as the client
// wrote it. The 404 and 405 answers are sent without this method and raise no event.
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
    const std::optional<VideoUploadRecord> stored = m_records->upload(uploadId);
    if (!stored) {
        responder.send(404);
        return;
    }
    if (m_closing.contains(uploadId)) {
        responder.send(404); // idle for too long; being removed
        return;
    }
    if (request.method() != "PUT") {
        responder.send(405, "Upload addresses take PUT only.\n", {{kContentType, kTextPlain}, {"Allow", "PUT"}});
        return;
    }
    const VideoUploadRecord& record = *stored;
    // Stands before the range checks, so a client that missed the final 201 gets a 200 whatever it
    // sends again.
    if (record.isComplete()) {
        // One file per address: once it is whole, every request hears so and nothing is taken.
        answerUpload(uploadId, rangeText, responder, 200);
        return;
    }

    // Stays empty for a malformed field, and for a request with neither field nor body; both end
    // in 400. A bare body of 1000 bytes becomes the range 0 to 999 of 1000.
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
    // A negative totalBytes means that no chunk has been recorded yet; finishChunk then stores the
    // total of the first one.
    if (range->total && record.totalBytes >= 0 && *range->total != record.totalBytes) {
        answerUpload(uploadId, rangeText, responder, 400, "The file's total size differs from the one first sent.\n",
                     textHeaders());
        return;
    }
    if (range->isStatusQuery() && request.contentLength() != 0) {
        answerUpload(uploadId, rangeText, responder, 400, "A status question has no body.\n", textHeaders());
        return;
    }
    // Settled before any body is read, because finishChunk takes the end of the chunk from the
    // range: bytes 1000-1499 must come with exactly 500 bytes.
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
    // Only a gap is refused. With 1000 bytes held, a chunk may start at 1000, or at 600 when the
    // client repeats some, but not at 1001.
    if (*range->first > record.committedBytes) {
        held.append({kContentType, kTextPlain});
        answerUpload(uploadId, rangeText, responder, 416,
                     "The chunk starts at byte " + QByteArray::number(*range->first) + " but only "
                         + QByteArray::number(record.committedBytes) + " bytes are held.\n",
                     held);
        return;
    }
    // Checked after status questions, which are thus answered while a chunk is on its way. Two
    // chunks at once would mix their bytes in one file. Other instances are not seen here; for
    // them the separate chunk files and the locked change in finishChunk keep order.
    if (m_receiving.contains(uploadId)) {
        answerUpload(uploadId, rangeText, responder, 409, "Another chunk of this upload is being received.\n",
                     textHeaders());
        return;
    }
    // The full length of the chunk is counted, including any part of it that is held already.
    if (!hasFreeSpaceFor(range->length())) {
        logLine(u"[VideoService] The media folder is below its free-space floor; a chunk of upload %1 is refused"_s.arg(
            uploadId));
        answerUpload(uploadId, rangeText, responder, 507,
                     "resource-exhausted: the server's media folder is out of room.\n", textHeaders());
        return;
    }
    m_receiving.insert(uploadId);
    // A chunk that starts where the held bytes end is written in place; one that starts earlier
    // goes aside first, so that bytes already acknowledged are never overwritten. With shared
    // records every chunk goes aside: another instance may take the next one meanwhile.
    const bool inPlace = !m_records->isShared() && *range->first == record.committedBytes;
    const QString bodyPath = inPlace ? partPath(uploadId) : m_records->isShared() ? chunkPath(uploadId)
                                                                                   : overlapPath(uploadId);
    // In place, the body starts at its own position in the ".part" file. Set aside, the file
    // starts at 0 with the chunk's first byte, which is why copyTail later gets a position
    // relative to that byte.
    const HttpResponder::BodyTarget target{bodyPath, inPlace ? *range->first : 0};
    const UploadContentRange chunk = *range;
    VideoWorkerThread* storeThread = m_options.storeThread;
    responder.receiveBody(target, m_options.bodyContext,
                          [this, storeThread, uploadId, chunk, rangeText, bodyPath](
                              const HttpResponder::BodyResult& result, HttpResponder answer) {
                              // finishChunk changes m_receiving and the records, so it is posted
                              // to the store's thread instead of running in this callback; the
                              // shared pointer carries the responder there.
                              auto pending = std::make_shared<HttpResponder>(std::move(answer));
                              storeThread->post([this, uploadId, chunk, rangeText, bodyPath, result, pending] {
                                  finishChunk(uploadId, chunk, rangeText, bodyPath, result, std::move(*pending));
                              });
                          });
}

// The new tail of a chunk set aside is copied into place, and the record advanced, while the
// upload's record is locked (in every instance sharing it) and only once the bytes are on disk.
void VideoStore::finishChunk(const QString& uploadId, const UploadContentRange& range, const QByteArray& rangeText,
                             const QString& bodyPath, const HttpResponder::BodyResult& result, HttpResponder responder)
{
    // Comes before any return: an id left in the set would get 409 for every later chunk until the
    // next start.
    m_receiving.remove(uploadId);
    const bool setAside = bodyPath != partPath(uploadId);
    const auto dropAside = [&] {
        if (setAside) {
            QFile::remove(bodyPath);
        }
    };
    using Outcome = HttpResponder::BodyResult::Outcome;
    if (result.outcome == Outcome::Interrupted) {
        dropAside();
        // The client is gone; nothing new is held, but the session was in use just now.
        if (result.bytesWritten > 0) {
            const qint64 nowMs = m_options.clock->nowMs();
            // Renewing the time keeps closeIdleUploads away from a session whose client keeps
            // losing its connection. committedBytes stays as it was, so what arrived has to be
            // sent again.
            m_records->changeUpload(uploadId, false, [nowMs](const VideoUploadRecord& current) {
                VideoUploadRecord next = current;
                next.lastByteAtMs = nowMs;
                return std::optional(next);
            });
        }
        return;
    }
    // The record has not moved, so bytes a failed write left in the ".part" file remain uncounted
    // and the client can send the chunk again.
    if (result.outcome == Outcome::Failed) {
        dropAside();
        logLine(u"[VideoService] Cannot store a chunk of upload %1: %2"_s.arg(uploadId, result.error));
        answerUpload(uploadId, rangeText, responder, 500, "The chunk could not be stored.\n", textHeaders());
        return;
    }
    // advance declines for three different reasons, and each needs its own answer once
    // changeUpload has returned; this carries the reason out.
    enum class Refusal { None, CopyFailed, PastHeld, AlreadyWhole };
    Refusal refusal = Refusal::None;
    // stored is the record as advance found it, which may have moved on since serveUpload checked
    // it; made is the record advance produced.
    VideoUploadRecord stored;
    VideoUploadRecord made;
    const qint64 nowMs = m_options.clock->nowMs();
    const QString part = partPath(uploadId);
    const auto advance = [&](const VideoUploadRecord& current) -> std::optional<VideoUploadRecord> {
        stored = current;
        const qint64 first = *range.first;
        if (current.isComplete()) {
            refusal = Refusal::AlreadyWhole;
            return std::nullopt;
        }
        if (first > current.committedBytes) {
            refusal = Refusal::PastHeld; // counted down meanwhile
            return std::nullopt;
        }
        // With 1000 bytes held and a chunk of 600-1499 set aside, the first new byte lies at 1000
        // − 600 = 400 in the chunk's file, and 500 bytes go to position 1000 of the ".part" file.
        // A chunk of 600-999 holds nothing new, so nothing is copied.
        if (setAside && range.last + 1 > current.committedBytes
            && !copyTail(bodyPath, current.committedBytes - first, part, current.committedBytes)) {
            refusal = Refusal::CopyFailed;
            return std::nullopt;
        }
        VideoUploadRecord next = current;
        next.totalBytes = *range.total;
        // The maximum keeps the count from falling when a chunk only repeats held bytes: 600-799
        // with 1000 held leaves 1000.
        next.committedBytes = std::max(next.committedBytes, range.last + 1);
        next.lastByteAtMs = nowMs;
        if (next.isComplete()) {
            // An interrupted chunk of an earlier, larger attempt may have left bytes past the end.
            QFile::resize(part, next.totalBytes);
            // Stored in the same change as the final count, so after a stop at this point load
            // finds the upload Received and announces it again.
            next.state = VideoUploadRecord::State::Received;
        }
        made = next;
        return next;
    };
    // True for a chunk that reaches the end of the file: of 1000 bytes, 600-999 gives 999 + 1 =
    // 1000.
    const bool completes = range.last + 1 == *range.total;
    const VideoRecordStorage::Change change = m_records->changeUpload(uploadId, completes, advance);
    // The separate file is done with whatever the outcome: its new bytes are in the ".part" file
    // by now, or the client has to send them again.
    dropAside();
    // The session was removed while the chunk came in. Bytes written in place then belong to no
    // record, and the next closeIdleUploads removes them.
    if (change == VideoRecordStorage::Change::Missing) {
        responder.send(404);
        return;
    }
    if (refusal == Refusal::AlreadyWhole) {
        answerUpload(uploadId, rangeText, responder, 200);
        return;
    }
    if (refusal == Refusal::PastHeld) {
        HttpHeaders held{{kContentType, kTextPlain}};
        if (stored.committedBytes > 0) {
            held.append({"Range", heldRange(stored.committedBytes)});
        }
        answerUpload(uploadId, rangeText, responder, 416,
                     "The chunk starts at byte " + QByteArray::number(*range.first) + " but only "
                         + QByteArray::number(stored.committedBytes) + " bytes are held.\n",
                     held);
        return;
    }
    if (refusal == Refusal::CopyFailed) {
        logLine(u"[VideoService] Cannot store a chunk of upload %1"_s.arg(uploadId));
        answerUpload(uploadId, rangeText, responder, 500, "The chunk could not be stored.\n", textHeaders());
        return;
    }
    // The refusals have been answered above, so what is left here is a change that advance agreed
    // to but that was not stored.
    if (change != VideoRecordStorage::Change::Stored) {
        logLine(u"[VideoService] Cannot record upload %1"_s.arg(uploadId));
        answerUpload(uploadId, rangeText, responder, 500, "The upload could not be recorded.\n", textHeaders());
        return;
    }
    // The client gets its 201 before the event starts any processing.
    if (made.isComplete()) {
        answerUpload(uploadId, rangeText, responder, 201);
        if (m_options.events.uploadReceived) {
            m_options.events.uploadReceived(made, part);
        }
        return;
    }
    // Tells the client where to go on: "bytes=0-1499" means that the next chunk starts at 1500.
    answerUpload(uploadId, rangeText, responder, 308, {}, {{"Range", heldRange(made.committedBytes)}});
}

// Packages a Received upload on the packaging thread. m_packaging keeps this instance from
// starting the same one twice, and the claim in the records keeps other instances off; a call that
// meets either returns without effect. The claim runs out after packagingLeaseMs unless
// renewClaims extends it.
void VideoStore::startPackaging(const QString& uploadId)
{
    if (m_packaging.contains(uploadId)) {
        return;
    }
    const std::optional<VideoUploadRecord> record = m_records->upload(uploadId);
    const qint64 nowMs = m_options.clock->nowMs();
    if (!record || record->state != VideoUploadRecord::State::Received
        || !m_records->claimPackaging(uploadId, m_options.packagerId, nowMs, nowMs + m_options.packagingLeaseMs)) {
        return; // done, gone, or another packager holds it
    }
    m_packaging.insert(uploadId);
    if (m_records->isShared()) {
        // What a packager whose claim lapsed left; one that still runs finds its work gone and
        // its claim taken.
        const QDir assets(assetsDirectory());
        for (const QString& name : assets.entryList({record->assetId + QLatin1String(kPackagingSuffix) + u'*'},
                                                    QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir(assets.filePath(name)).removeRecursively();
        }
    }
    const QString staging = stagingDirectory(record->assetId);
    // Staging must start empty, since the whole folder later becomes the asset's folder and
    // anything left over would go with it.
    QDir(staging).removeRecursively();
    const bool prepared = OwnerOnlyFiles::makeFolder(staging);
    const QString source = partPath(uploadId);
    const int stillWidth = m_options.listStillMaxWidth;
    VideoWorkerThread* storeThread = m_options.storeThread;
    // The task works on copies and on the staging folder alone; records and maps are touched again
    // only in finishPackaging, back on the store's thread.
    m_options.packagingThread->post([this, storeThread, uploadId, staging, source, prepared, stillWidth] {
        VideoPackager::Result result =
            prepared ? VideoPackager::package(source, staging) : VideoPackager::Result{u"No room to package the file."_s};
        finishStaging(staging, result, stillWidth);
        storeThread->post([this, uploadId, staging, result] {
            finishPackaging(uploadId, staging, result.durationSeconds, result.error);
        });
    });
}

// Has to run more often than once per packagingLeaseMs while packaging lasts, or another instance
// may take the upload over. A failed renewal stops nothing here: finishPackaging tries once more
// and discards the work if the claim is lost.
void VideoStore::renewClaims()
{
    const qint64 untilMs = m_options.clock->nowMs() + m_options.packagingLeaseMs;
    for (const QString& uploadId : std::as_const(m_packaging)) {
        if (!m_records->renewPackaging(uploadId, m_options.packagerId, untilMs)) {
            logLine(u"[VideoService] The packaging claim on upload %1 could not be renewed"_s.arg(uploadId));
        }
    }
}

// Only announces uploads whose packaging nobody holds; when several instances announce the same
// one, the claim in startPackaging decides between them.
void VideoStore::resumeLapsedPackaging()
{
    for (const QString& uploadId :
         m_records->unclaimedPackaging(m_options.clock->nowMs(), m_options.packagingLeaseMs)) {
        // Still being packaged here, even if the claim has lapsed in the meantime.
        if (m_packaging.contains(uploadId)) {
            continue;
        }
        const std::optional<VideoUploadRecord> record = m_records->upload(uploadId);
        if (record && m_options.events.uploadReceived) {
            m_options.events.uploadReceived(*record, partPath(uploadId));
        }
    }
}

// Turns the staged result into a recorded asset, ready or errored. The uploaded bytes are removed
// last, after the folder is in place and the record is added, so a stop at an earlier step leaves
// them there to be packaged again.
void VideoStore::finishPackaging(const QString& uploadId, const QString& stagingDirectory, double durationSeconds,
                                 std::optional<QString> error)
{
    m_packaging.remove(uploadId);
    const std::optional<VideoUploadRecord> stored = m_records->upload(uploadId);
    const qint64 nowMs = m_options.clock->nowMs();
    // Gone, done by another packager, or no longer ours (this one was taken for stopped).
    if (!stored || stored->state != VideoUploadRecord::State::Received
        || !m_records->renewPackaging(uploadId, m_options.packagerId, nowMs + m_options.packagingLeaseMs)) {
        QDir(stagingDirectory).removeRecursively();
        return;
    }
    const VideoUploadRecord& record = *stored;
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
        // Made again, empty, because the rename below needs a folder for an errored asset too.
        OwnerOnlyFiles::makeFolder(stagingDirectory);
    } else {
        asset.status = VideoAssetRecord::Status::Ready;
        // Only a ready asset gets the playback id. Film that never became playable therefore
        // answers 404, and 410 is left to media lost later.
        asset.playbackId = record.playbackId;
        asset.durationSeconds = durationSeconds;
    }
    const QString finalDirectory = assetDirectory(record.assetId);
    // An earlier attempt may have got as far as the rename but not the record; its folder would
    // stand in the way of this one.
    QDir(finalDirectory).removeRecursively();
    if (!m_records->stageAsset(asset, stagingDirectory) || !QDir().rename(stagingDirectory, finalDirectory)) {
        logLine(u"[VideoService] Cannot store the asset of upload %1; it is processed again at the next start"_s.arg(
            uploadId));
        QDir(stagingDirectory).removeRecursively();
        return;
    }
    // The folder is whole before a record names it.
    const VideoRecordStorage::Added added = m_records->addAsset(asset, finalDirectory);
    // The final folder is left without a record; the next attempt clears it before its own rename.
    if (added == VideoRecordStorage::Added::Failed) {
        logLine(u"[VideoService] Cannot store the asset of upload %1; it is processed again at the next start"_s.arg(
            uploadId));
        return;
    }
    if (added == VideoRecordStorage::Added::Exists) {
        return; // another packager recorded it first, and publishes it
    }
    // Not before the record is added: until then these bytes are the only source for another
    // attempt.
    QFile::remove(partPath(uploadId));
    QFile::remove(overlapPath(uploadId));
    if (error) {
        logLine(u"[VideoService] Video %1 could not be processed: %2"_s.arg(record.metadata.videoId, *error));
    }
    // Loaded before the event, so that a handler asking for the asset at once finds it.
    loadAsset(asset);
    if (m_options.events.assetProcessed) {
        m_options.events.assetProcessed(asset);
    }
}

// The flag in memory follows only a change that was stored. If storing fails, the asset stays
// unpublished and load announces it again at the next start. An asset this instance has not loaded
// is marked in the records alone.
void VideoStore::markPublished(const QString& assetId)
{
    const auto it = m_assets.find(assetId);
    if (it != m_assets.end() && it->record.published) {
        return;
    }
    if (m_records->markPublished(assetId, assetDirectory(assetId)) && it != m_assets.end()) {
        it->record.published = true;
    }
}

// Another instance sharing the records may have made the asset: it is read then, once.
const VideoStore::AssetEntry* VideoStore::readyAsset(const QString& playbackId)
{
    auto id = m_assetByPlayback.constFind(playbackId);
    if (id == m_assetByPlayback.cend() && m_records->isShared()) {
        const std::optional<VideoAssetRecord> record = m_records->assetByPlayback(playbackId);
        if (!record) {
            return nullptr;
        }
        // Ready, or errored because its media were lost (then answered 410).
        const std::optional<VideoAssetRecord> held =
            record->isReady() || !record->errorReason.isEmpty() ? loadAsset(*record) : std::nullopt;
        if (!held) {
            return nullptr;
        }
        // The media were found missing, just now by loadAsset or earlier, and the video's document
        // has not been brought up to date; this lookup passes the news on.
        if (!held->published && !held->isReady() && m_options.events.assetProcessed) {
            m_options.events.assetProcessed(*held);
        }
        // Looked up again because loadAsset inserts into this map, after which the earlier
        // iterator must not be used.
        id = m_assetByPlayback.constFind(playbackId);
    }
    if (id == m_assetByPlayback.cend()) {
        return nullptr;
    }
    const auto it = m_assets.constFind(*id);
    // The pointer leads into m_assets and holds only until that map changes, so callers use it at
    // once and do not keep it.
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
        // Removes the five characters of ".m3u8". A path that contains a slash takes the other
        // branch even with this ending.
        playbackId = subPath.chopped(5);
    } else {
        const qsizetype slash = subPath.indexOf(u'/');
        playbackId = subPath.left(slash);
        // "abc/seg0.ts" splits into "abc" and "seg0.ts". No slash (-1) and a slash in front (0)
        // both leave the segment empty and end in 404.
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
        if (const AssetEntry* lost = lostAsset(playbackId)) {
            responder.send(410, lost->record.errorReason.toUtf8() + '\n', textHeaders());
        } else {
            responder.send(404);
        }
        return;
    }
    if (segment.isEmpty()) {
        // The playlist carries the asker's token in its segment addresses, so a cached copy would
        // give a later player an old token; hence "no-store".
        responder.send(200, entry->playlist.withTokens(playbackId + u'/', token),
                       {{kContentType, "application/vnd.apple.mpegurl"}, {"Cache-Control", "no-store"}});
        return;
    }
    // The name must be in the playlist before it becomes a path; other files in the asset's folder
    // get 404 here.
    if (!entry->playlist.hasSegment(segment)) {
        responder.send(404);
        return;
    }
    const QString segmentPath = QDir(assetDirectory(entry->record.assetId)).filePath(segment);
    // If the loss cannot be recorded, the request goes on to sendFile, which then answers for the
    // missing file.
    if (!QFileInfo::exists(segmentPath) && answerMediaLost(entry->record, responder)) {
        return;
    }
    responder.sendFile(segmentPath, {{kContentType, "video/mp2t"}});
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
    // A moment in the token wins and the "time" parameter is ignored: 2500 ms gives 2.5 seconds.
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
        if (const AssetEntry* lost = lostAsset(playbackId)) {
            responder.send(410, lost->record.errorReason.toUtf8() + '\n', textHeaders());
        } else {
            responder.send(404);
        }
        return;
    }
    const QString directory = assetDirectory(entry->record.assetId);
    const QString playlist = QDir(directory).filePath(QLatin1String(VideoPackager::kPlaylistName));
    if (!QFileInfo::exists(playlist) && answerMediaLost(entry->record, responder)) {
        return;
    }
    const QString cached = QDir(directory).filePath(QLatin1String(kStillFile));
    // The stored still was made for this one request: second 1 at list width. A token that names
    // its moment wants the full width, even at 1000 ms. "1" parses to exactly 1.0, so comparing
    // with == works.
    if (!claims->timeMs && seconds == kListStillSeconds && QFile::exists(cached)) {
        responder.sendFile(cached, {{kContentType, "image/jpeg"}});
        return;
    }
    // Bounds the pictures waiting for or in work on the stills thread. The counter changes only on
    // the store's thread, here and in the task posted back below, so it needs no lock.
    if (m_pendingStills >= m_options.maxPendingStills) {
        responder.send(503, "Too many pictures are being made; try again.\n", {{kContentType, kTextPlain}, {"Retry-After", "1"}});
        return;
    }
    ++m_pendingStills;
    // A request for second 60 of a film of 5 seconds becomes 5, the film's end.
    const double at = std::min(seconds, entry->record.durationSeconds);
    const int width = claims->timeMs ? 0 : m_options.listStillMaxWidth;
    auto held = std::make_shared<HttpResponder>(std::move(responder));
    VideoWorkerThread* storeThread = m_options.storeThread;
    m_options.stillsThread->post([this, storeThread, playlist, at, width, held] {
        const VideoStillMaker::Result still = VideoStillMaker::makeJpeg(playlist, VideoStillMaker::Source::Asset, at, width);
        if (still.ok()) {
            held->send(200, still.jpeg, {{kContentType, "image/jpeg"}});
        } else {
            held->send(500, "The picture could not be made.\n", textHeaders());
        }
        // Runs after success and failure alike; a path that left it out would use up a place for
        // good, until every new picture got 503.
        storeThread->post([this] { --m_pendingStills; });
    });
}

} // namespace platform
