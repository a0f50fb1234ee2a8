#pragma once

#include <QtGlobal>

#include <atomic>

namespace platform {

// Figures the server thread publishes about its load, readable from any thread.
struct LoopbackHttpStats {
    std::atomic<int> connections{0};
    // Requests read whose answer is not yet wholly handed to the socket.
    std::atomic<int> exchangesInFlight{0};
    std::atomic<qint64> bufferedBytes{0};     // heads and in-memory bodies held now
    std::atomic<qint64> peakBufferedBytes{0}; // the most held at once since start
    std::atomic<qint64> refusedConnections{0}; // turned away with 503 because all were busy
    std::atomic<qint64> evictedConnections{0}; // closed to make room for a newcomer
    std::atomic<qint64> upgradedConnections{0}; // handed to an upgrade route (WebSockets)
};

} // namespace platform
