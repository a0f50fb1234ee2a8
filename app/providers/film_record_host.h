#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace engine {
class BinaryMessenger;
}

class FilmTakeRecorder;

// The window's way to the host's take recorder: recording clients over its messenger
// ("gridwright/film_record"), and whether this computer has a microphone to record with. One
// instance serves the application; without a host every client finds recording unavailable.
class FilmRecordHost : public QObject {
    Q_OBJECT
public:
    // `messenger` (may be null) must outlive this object.
    explicit FilmRecordHost(engine::BinaryMessenger* messenger, QObject* parent = nullptr);

    FilmTakeRecorder recorder() const;
    // The host's messenger, for clients that need more than recorder() sets up (a player factory).
    engine::BinaryMessenger* messenger() const { return m_messenger; }
    QCoro::Task<bool> isAvailable() const;
    // Asked of the video player plug-in; true when it cannot tell.
    bool hasMicrophone() const;

private:
    engine::BinaryMessenger* m_messenger = nullptr;
};
