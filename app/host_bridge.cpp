/*
 * Keeps one messenger pointer for both cases: m_messenger points either into the messenger owned
 * here or at one the caller keeps alive.
 */
#include "host_bridge.h"

#include <engine/messenger_table.h>

HostBridge::HostBridge(const GwMessengerTable* table, QObject* parent)
    : QObject(parent), m_ownedMessenger(std::make_unique<engine::TableMessenger>(table)),
      m_messenger(m_ownedMessenger.get())
{
}

HostBridge::HostBridge(engine::BinaryMessenger& messenger, QObject* parent) : QObject(parent), m_messenger(&messenger)
{
}

// Defaulted here rather than in the header, where the messenger is only forward-declared and
// unique_ptr could not delete it.
HostBridge::~HostBridge() = default;
