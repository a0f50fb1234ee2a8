/*
 * Puts a layer over SQLite's default file system that gathers the small writes of a write-ahead
 * log into fewer large ones. Writes that continue each other are held in memory until a commit
 * frame is complete, 64 KiB are held, or a call such as a read, sync or size query needs the file
 * to be up to date. Files other than the log pass straight through. The first vfsName() call
 * registers the layer; connections opened under that name then reach their files through g_vfs and
 * g_methods, which forward to the default file system in g_base.
 */
#include "wal_write_coalescer.h"

#include <QByteArray>

#include <algorithm>
#include <mutex>
#include <new>

#include <sqlite3.h>

namespace platform {

namespace {

constexpr const char* kVfsName = "gridwright-wal-coalescing";
// A frame of the log starts with a header of this many bytes, whose bytes 4 to 7 hold the
// database's size in pages after a commit, and 0 in every other frame. SQLite writes it on its own,
// then the frame's page.
constexpr int kFrameHeaderBytes = 24;
// The default file system writes at most 128 KiB less a byte in one call (it takes the length
// modulo 128 KiB): a larger transaction goes to the log in pieces of 64 KiB.
constexpr qsizetype kMaxHeldBytes = 64 * 1024;

// Null until registration and again when it fails, which is how vfsName() knows whether the layer
// can be used.
sqlite3_vfs* g_base = nullptr;
// SQLite keeps the address of this table once it is registered, so it has to live as long as the
// process.
sqlite3_vfs g_vfs{};
sqlite3_io_methods g_methods{};

// SQLite allocates this as raw memory of szOsFile bytes and runs no constructor or destructor on
// it: xOpen sets each field, and the default file system's own file object follows directly
// behind.
struct CoalescingFile {
    sqlite3_file base; // first: SQLite sees this
    sqlite3_file* real;
    bool isLog;
    // A commit frame is being written: its writes go to the file at once.
    bool inCommit;
    // A pointer because no constructor runs here: made by xOpen for a log only, deleted by xClose,
    // null for other files.
    QByteArray* held;
    sqlite3_int64 heldOffset;
    // Where the log written so far ends (it starts again with the log's header, at 0).
    sqlite3_int64 end;
};

CoalescingFile* own(sqlite3_file* file)
{
    return reinterpret_cast<CoalescingFile*>(file);
}

sqlite3_file* real(sqlite3_file* file)
{
    return own(file)->real;
}

// Writes the held bytes at heldOffset in pieces of at most 64 KiB, stopping at the first error.
// For example, 65,920 held bytes go out as 65,536 and then 384. Does nothing for a file that is
// not a log, whose `held` is null.
int flush(CoalescingFile* file)
{
    if (!file->isLog || file->held->isEmpty()) {
        return SQLITE_OK;
    }
    int rc = SQLITE_OK;
    for (qsizetype done = 0; rc == SQLITE_OK && done < file->held->size(); done += kMaxHeldBytes) {
        const qsizetype bytes = std::min(kMaxHeldBytes, file->held->size() - done);
        rc = file->real->pMethods->xWrite(file->real, file->held->constData() + done, static_cast<int>(bytes),
                                          file->heldOffset + done);
    }
    // Emptied after a failed write too, so a later flush does not repeat it; the caller learns of
    // the failure from rc.
    file->held->clear();
    return rc;
}

int xClose(sqlite3_file* file)
{
    CoalescingFile* self = own(file);
    // Has to come before the real file closes. That file is closed even when the flush fails, and
    // the flush's error is the one reported.
    const int flushed = flush(self);
    delete self->held;
    self->held = nullptr;
    const int rc = self->real->pMethods->xClose(self->real);
    return flushed != SQLITE_OK ? flushed : rc;
}

int xRead(sqlite3_file* file, void* data, int bytes, sqlite3_int64 offset)
{
    // SQLite may read back frames of a transaction still being written, and those may so far exist
    // only in memory.
    if (const int rc = flush(own(file)); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xRead(real(file), data, bytes, offset);
}

// Holds a log write when it continues the held bytes and passes on one that goes back over earlier
// bytes. With 4,096-byte pages a frame takes 4,120 bytes, so 16 frames without a commit make
// 65,920 bytes and are flushed with the sixteenth page.
int xWrite(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 offset)
{
    CoalescingFile* self = own(file);
    if (!self->isLog) {
        return self->real->pMethods->xWrite(self->real, data, bytes, offset);
    }
    if (offset == 0) {
        self->end = 0; // the log starts again
    }
    if (offset < self->end) {
        // Over what is written already (a page written twice in one transaction, the checksums
        // of frames rewritten after it): in the file at once, after what was held.
        if (const int rc = flush(self); rc != SQLITE_OK) {
            return rc;
        }
        return self->real->pMethods->xWrite(self->real, data, bytes, offset);
    }
    self->end = offset + bytes;
    // The buffer describes one unbroken range: with 4,120 bytes held from offset 32, only a write
    // at 4,152 can join them. Any other offset sends them out first.
    if (!self->held->isEmpty() && self->heldOffset + self->held->size() != offset) {
        if (const int rc = flush(self); rc != SQLITE_OK) {
            return rc;
        }
    }
    if (bytes == kFrameHeaderBytes) {
        // Bytes 4 to 7 of 0, 0, 0, 42 mark a commit that leaves 42 pages. The flag keeps its value
        // until the next header, so it still holds when the page arrives.
        const auto* header = static_cast<const unsigned char*>(data);
        self->inCommit = (header[4] | header[5] | header[6] | header[7]) != 0;
    }
    if (self->held->isEmpty()) {
        self->heldOffset = offset;
    }
    self->held->append(static_cast<const char*>(data), bytes);
    // The commit frame's page (and any part of it) ends the commit: it reaches the file before
    // SQLite shows the commit to readers.
    if ((self->inCommit && bytes != kFrameHeaderBytes) || self->held->size() >= kMaxHeldBytes) {
        return flush(self);
    }
    return SQLITE_OK;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (const int rc = flush(own(file)); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xTruncate(real(file), size);
}

int xSync(sqlite3_file* file, int flags)
{
    // A sync covers only what the file has received, so held frames must be written first or they
    // would not be durable when it returns.
    if (const int rc = flush(own(file)); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xSync(real(file), flags);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    if (const int rc = flush(own(file)); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xFileSize(real(file), size);
}

int xLock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}

int xUnlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int xCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
}

int xFileControl(sqlite3_file* file, int op, void* argument)
{
    if (const int rc = flush(own(file)); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int xSectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int xDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int xShmMap(sqlite3_file* file, int region, int regionBytes, int extend, void volatile** memory)
{
    // g_methods announces version 3 for every file, so the real file's version is checked here
    // before calling a method its table may lack.
    if (real(file)->pMethods->iVersion < 2) {
        return SQLITE_IOERR;
    }
    return real(file)->pMethods->xShmMap(real(file), region, regionBytes, extend, memory);
}

int xShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    if (real(file)->pMethods->iVersion < 2) {
        return SQLITE_IOERR;
    }
    return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
}

void xShmBarrier(sqlite3_file* file)
{
    if (real(file)->pMethods->iVersion < 2) {
        return;
    }
    real(file)->pMethods->xShmBarrier(real(file));
}

int xShmUnmap(sqlite3_file* file, int deleteFlag)
{
    if (real(file)->pMethods->iVersion < 2) {
        return SQLITE_OK;
    }
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int xFetch(sqlite3_file* file, sqlite3_int64 offset, int bytes, void** page)
{
    // A null page with SQLITE_OK tells SQLite that nothing is mapped, and it reads through xRead
    // instead.
    if (real(file)->pMethods->iVersion < 3) {
        *page = nullptr;
        return SQLITE_OK;
    }
    return real(file)->pMethods->xFetch(real(file), offset, bytes, page);
}

int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    if (real(file)->pMethods->iVersion < 3) {
        return SQLITE_OK;
    }
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    CoalescingFile* self = own(file);
    // The room behind this struct is the part of szOsFile that registerVfs added for the default
    // file system.
    self->real = reinterpret_cast<sqlite3_file*>(self + 1);
    self->isLog = (flags & SQLITE_OPEN_WAL) != 0;
    self->inCommit = false;
    self->held = nullptr;
    self->heldOffset = 0;
    self->end = 0;
    // SQLite calls xClose only on a file whose pMethods is set, so it stays null until there is a
    // real file to close.
    self->base.pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, self->real, flags, outFlags);
    if (self->real->pMethods == nullptr) {
        return rc;
    }
    if (self->isLog) {
        self->held = new (std::nothrow) QByteArray();
        if (self->held == nullptr) {
            // Our own pMethods is still null, so SQLite will not call xClose: the real file has to
            // be closed here.
            self->real->pMethods->xClose(self->real);
            return SQLITE_NOMEM;
        }
    }
    // Set even when rc is an error, as long as the real file has methods: SQLite then calls
    // xClose, which closes the real file.
    self->base.pMethods = &g_methods;
    return rc;
}

// The file system's other calls are the default one's.
int xDelete(sqlite3_vfs*, const char* name, int syncDirectory)
{
    return g_base->xDelete(g_base, name, syncDirectory);
}

int xAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_base->xAccess(g_base, name, flags, result);
}

int xFullPathname(sqlite3_vfs*, const char* name, int bytes, char* out)
{
    return g_base->xFullPathname(g_base, name, bytes, out);
}

void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return g_base->xDlOpen(g_base, name);
}

void xDlError(sqlite3_vfs*, int bytes, char* message)
{
    g_base->xDlError(g_base, bytes, message);
}

void (*xDlSym(sqlite3_vfs*, void* library, const char* symbol))()
{
    return g_base->xDlSym(g_base, library, symbol);
}

void xDlClose(sqlite3_vfs*, void* library)
{
    g_base->xDlClose(g_base, library);
}

int xRandomness(sqlite3_vfs*, int bytes, char* out)
{
    return g_base->xRandomness(g_base, bytes, out);
}

int xSleep(sqlite3_vfs*, int micros)
{
    return g_base->xSleep(g_base, micros);
}

int xCurrentTime(sqlite3_vfs*, double* now)
{
    return g_base->xCurrentTime(g_base, now);
}

int xGetLastError(sqlite3_vfs*, int bytes, char* message)
{
    return g_base->xGetLastError(g_base, bytes, message);
}

int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_base->xCurrentTimeInt64(g_base, now);
}

void registerVfs()
{
    g_base = sqlite3_vfs_find(nullptr);
    // Version 2 brought xCurrentTimeInt64, which this layer forwards. g_base stays below that
    // version or null here.
    if (g_base == nullptr || g_base->iVersion < 2) {
        return;
    }
    g_methods.iVersion = 3;
    g_methods.xClose = xClose;
    g_methods.xRead = xRead;
    g_methods.xWrite = xWrite;
    g_methods.xTruncate = xTruncate;
    g_methods.xSync = xSync;
    g_methods.xFileSize = xFileSize;
    g_methods.xLock = xLock;
    g_methods.xUnlock = xUnlock;
    g_methods.xCheckReservedLock = xCheckReservedLock;
    g_methods.xFileControl = xFileControl;
    g_methods.xSectorSize = xSectorSize;
    g_methods.xDeviceCharacteristics = xDeviceCharacteristics;
    g_methods.xShmMap = xShmMap;
    g_methods.xShmLock = xShmLock;
    g_methods.xShmBarrier = xShmBarrier;
    g_methods.xShmUnmap = xShmUnmap;
    g_methods.xFetch = xFetch;
    g_methods.xUnfetch = xUnfetch;

    g_vfs.iVersion = 2;
    // Room for both objects in one allocation; xOpen relies on this layout.
    g_vfs.szOsFile = static_cast<int>(sizeof(CoalescingFile)) + g_base->szOsFile;
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = kVfsName;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xDlOpen = xDlOpen;
    g_vfs.xDlError = xDlError;
    g_vfs.xDlSym = xDlSym;
    g_vfs.xDlClose = xDlClose;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xGetLastError;
    g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 0 keeps the default file system as the default: only connections that name this one use
    // it.
    if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) {
        g_base = nullptr;
    }
}

} // namespace

// Registers on the first call, once per process even when threads race, and answers the name to
// open connections with, or null when registration failed.
const char* WalWriteCoalescer::vfsName()
{
    static std::once_flag once;
    std::call_once(once, registerVfs);
    return g_base != nullptr ? kVfsName : nullptr;
}

} // namespace platform
