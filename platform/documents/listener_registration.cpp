#include "listener_registration.h"

#include "document_database.h"

#include <utility>

namespace platform {

ListenerRegistration::ListenerRegistration(DocumentDatabase* database, quint64 id) : m_database(database), m_id(id) {}

ListenerRegistration::~ListenerRegistration()
{
    cancel();
}

ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : m_database(std::move(other.m_database)), m_id(std::exchange(other.m_id, 0))
{
    other.m_database.clear();
}

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_database = std::move(other.m_database);
        other.m_database.clear();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ListenerRegistration::cancel()
{
    if (m_database && m_id != 0) {
        m_database->removeListener(m_id);
    }
    m_database.clear();
    m_id = 0;
}

bool ListenerRegistration::isActive() const
{
    return m_database && m_id != 0 && m_database->hasListener(m_id);
}

} // namespace platform
