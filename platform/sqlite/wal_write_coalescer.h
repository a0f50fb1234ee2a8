#pragma once

namespace platform {

// A SQLite file system (VFS) over the default one that hands a commit's write-ahead-log writes to
// the operating system in one write instead of two per page (a frame's header, then its page).
//
// Every file is the default file system's; only the writes to a write-ahead log are held back,
// in one buffer, as long as each continues where the last ended. The buffer goes to the file
// when a commit's last page is written (its frame header marks it as a commit), before any other
// operation on the log (read, size, sync, truncation, close) and before a write elsewhere in it.
// So a commit is in the file, or has failed with the write's error, before SQLite publishes it to
// readers, exactly as without the buffer; what a crash or power cut can take is unchanged.
class WalWriteCoalescer {
public:
    // The name to open a connection with (sqlite3_open_v2's zVfs); registered on the first call.
    static const char* vfsName();
};

} // namespace platform
