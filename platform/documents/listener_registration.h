#pragma once

#include <QPointer>

namespace platform {

class DocumentDatabase;

// The handle of a live snapshot listener. Delivery stops for good when it is cancelled or
// destroyed (also a delivery already on its way is dropped). Movable, not copyable.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(DocumentDatabase* database, quint64 id);
    ~ListenerRegistration();
    ListenerRegistration(ListenerRegistration&& other) noexcept;
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;

    void cancel();
    // True until cancelled, failed (an error was delivered) or the database closed.
    bool isActive() const;

private:
    QPointer<DocumentDatabase> m_database;
    quint64 m_id = 0;
};

} // namespace platform
