#pragma once

#include <QByteArray>

#include <cstddef>
#include <list>
#include <mutex>
#include <utility>

namespace platform {

// The whole bodies of the last addresses read, kept by address up to a number of bytes, the least
// recently used going first; thread-safe.
//
// A film's segments never change under their address (the playback token is part of it), and a
// drag over a play seeks into the same few segments again and again: read from here, a seek
// within them fetches nothing.
class HttpBodyCache {
public:
    explicit HttpBodyCache(std::size_t capacityBytes) : m_capacityBytes(capacityBytes) {}

    // The process's cache for video segments.
    static HttpBodyCache& segments();

    // The body kept for `address`, now the most recently used; null when none is.
    QByteArray find(const QByteArray& address);
    // Keeps `body` for `address` (replacing any other), dropping the least recently used bodies
    // beyond the capacity; a body larger than a quarter of the capacity is not kept.
    void keep(const QByteArray& address, const QByteArray& body);
    std::size_t sizeBytes() const;

private:
    mutable std::mutex m_mutex;
    std::size_t m_capacityBytes;
    std::size_t m_sizeBytes = 0;
    // Most recently used first.
    std::list<std::pair<QByteArray, QByteArray>> m_entries;
};

} // namespace platform
