#pragma once

#include <QPointer>

namespace platform {

class DocumentBackend;

// The handle of a live snapshot listener. Delivery stops for good when it is cancelled or
// destroyed (also a delivery already on its way is dropped). Movable, not copyable.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(DocumentBackend* backend, quint64 id);
    ~ListenerRegistration();
    ListenerRegistration(ListenerRegistration&& other) noexcept;
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;

    void cancel();
    // True until cancelled, failed (an error was delivered) or the backend closed.
    bool isActive() const;

private:
    QPointer<DocumentBackend> m_backend;
    quint64 m_id = 0;
};

} // namespace platform
