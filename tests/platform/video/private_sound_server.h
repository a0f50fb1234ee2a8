#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace video_testing {

// A PulseAudio server of the test's own, with a null output, that this process's sound outputs
// play to while it exists (PULSE_SERVER points at it; the previous value comes back after).
// Nothing runs where the machine has no `pulseaudio`: running() says so.
class PrivateSoundServer final {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const;
    // The most sound any stream has waiting in the server ("Buffer Latency"), in microseconds: a
    // stream written where it plays holds a fraction of a second. Nothing when no stream plays or
    // the server does not answer.
    std::optional<qint64> mostSoundWaitingUs() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_pactl;
    QString m_address;
    std::optional<QByteArray> m_previousServer;
    bool m_running = false;
};

} // namespace video_testing
