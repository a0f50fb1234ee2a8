/*
 * Ties a backend listener, known by its id, to the lifetime of a handle; without a backend or with
 * id 0 there is nothing to cancel.
 */
#include "listener_registration.h"

#include "document_backend.h"

#include <utility>

namespace platform {

ListenerRegistration::ListenerRegistration(DocumentBackend* backend, quint64 id) : m_backend(backend), m_id(id) {}

ListenerRegistration::~ListenerRegistration()
{
    cancel();
}

ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : m_backend(std::move(other.m_backend)), m_id(std::exchange(other.m_id, 0))
{
    // With both members emptied, the destructor of the moved-from handle cancels nothing.
    other.m_backend.clear();
}

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept
{
    if (this != &other) {
        // Ends the listener held so far, whose id is about to be overwritten.
        cancel();
        m_backend = std::move(other.m_backend);
        other.m_backend.clear();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ListenerRegistration::cancel()
{
    if (m_backend && m_id != 0) {
        m_backend->removeListener(m_id);
    }
    m_backend.clear();
    m_id = 0;
}

bool ListenerRegistration::isActive() const
{
    return m_backend && m_id != 0 && m_backend->hasListener(m_id);
}

} // namespace platform
