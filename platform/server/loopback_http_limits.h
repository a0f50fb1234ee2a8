#pragma once

#include <QtGlobal>

namespace platform {

// What the loopback HTTP server lets its clients take. Memory held for clients stays under about
// maxConnections × (4 × pieceBytes) for socket buffers and file pieces, plus maxBufferedBytes for
// heads and bodies read into memory, however many bytes they announce or send.
struct LoopbackHttpLimits {
    // Open connections at once. A connection beyond it takes the place of the one that has waited
    // longest for (or in the middle of sending) a request head or a small body; when every
    // connection is busy with an upload or an answer, the newcomer gets 503.
    int maxConnections = 64;
    // A request line with its header fields; more gets 431 (414 for the request line alone).
    qint64 maxHeadBytes = 16 * 1024;
    // From the first byte of a request to the end of its head; slower clients get 408.
    int headerTimeoutMs = 10'000;
    // Without a byte in either direction, a connection waiting for a request, sending a body or
    // reading an answer is closed.
    int idleTimeoutMs = 30'000;
    // The largest body a route that takes bodies into memory accepts by default (413 above).
    qint64 maxBufferedBodyBytes = 1024 * 1024;
    // Heads and bodies held in memory over all connections; a request that would pass it gets
    // 503 and its connection is closed.
    qint64 maxBufferedBytes = 16 * 1024 * 1024;
    // Bytes read from a socket, written to a file or read from a file in one step; also how much
    // a socket may hold unread and an answer may hold unsent.
    qint64 pieceBytes = 64 * 1024;
};

} // namespace platform
