#pragma once

#include <QObject>

#include <memory>

struct GwMessengerTable;

namespace engine {
class BinaryMessenger;
}

// The application's end of the host connection: the messenger over the host's C table, on which
// the application opens its method channels ("gridwright/film_record", "gridwright/film_trim").
class HostBridge : public QObject {
    Q_OBJECT
public:
    HostBridge(const GwMessengerTable* table, QObject* parent);
    // A bridge over a messenger owned elsewhere (tests).
    HostBridge(engine::BinaryMessenger& messenger, QObject* parent);
    ~HostBridge() override;

    engine::BinaryMessenger& messenger() { return *m_messenger; }

private:
    std::unique_ptr<engine::BinaryMessenger> m_ownedMessenger;
    engine::BinaryMessenger* m_messenger = nullptr;
};
