/*
 * Runs a throwaway PulseAudio daemon inside a temporary folder and questions it through `pactl`.
 * The constructor finds both programs, starts the daemon and polls it until it answers; only then
 * does it redirect this process through PULSE_SERVER and set m_running. An early return therefore
 * leaves the environment as it was. The destructor undoes the redirection first and stops the
 * daemon after that.
 */
#include <tests/platform/video/private_sound_server.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace video_testing {

namespace {

// What `pactl arguments` prints when it reaches the server at `address`.
std::optional<QByteArray> askServer(const QString& pactl, const QString& address, const QStringList& arguments)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The address is set for the child process alone, so the server can be asked before this
    // process's own PULSE_SERVER changes.
    environment.insert(u"PULSE_SERVER"_s, address);
    probe.setProcessEnvironment(environment);
    probe.start(pactl, arguments);
    // A program that cannot start also ends here, because waitForFinished then returns false. One
    // still running after five seconds is killed when `probe` is destroyed.
    if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        return std::nullopt;
    }
    return probe.readAllStandardOutput();
}

} // namespace

PrivateSoundServer::PrivateSoundServer()
{
    const QString pulseaudio = QStandardPaths::findExecutable(u"pulseaudio"_s);
    const QString pactl = QStandardPaths::findExecutable(u"pactl"_s);
    if (pulseaudio.isEmpty() || pactl.isEmpty() || !m_dir.isValid()) {
        return;
    }
    const QDir dir(m_dir.path());
    dir.mkpath(u"home"_s);
    dir.mkpath(u"runtime"_s);
    const QString socket = dir.filePath(u"runtime/native"_s);
    const QString address = u"unix:"_s + socket;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The daemon's home and runtime folders lie in the temporary folder, which keeps its files
    // apart from those of the user's own sound server.
    environment.insert(u"HOME"_s, dir.filePath(u"home"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"runtime"_s));
    environment.remove(u"PULSE_SERVER"_s);
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    // With -n the default startup script is skipped, so the two -L modules are all that is asked
    // for. --daemonize=no keeps the daemon a direct child, which lets m_server stop it later, and
    // the idle time of -1 keeps it alive while no client is connected.
    m_server.start(pulseaudio, {u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--disallow-exit"_s,
                                u"--log-level=error"_s, u"-L"_s,
                                u"module-native-protocol-unix socket=%1 auth-anonymous=1"_s.arg(socket), u"-L"_s,
                                u"module-null-sink"_s});
    if (!m_server.waitForStarted(5000)) {
        return;
    }
    const QDeadlineTimer deadline(20000);
    // A started process may not be listening yet, so it is asked every 50 ms. The deadline is
    // looked at between questions, so the wait can run past 20 seconds by the length of one
    // question.
    while (!askServer(pactl, address, {u"info"_s})) {
        if (deadline.hasExpired() || m_server.state() != QProcess::Running) {
            return;
        }
        QThread::msleep(50);
    }
    // An unset variable and an empty one are kept apart, so that the destructor knows whether to
    // unset it or to put a value back.
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) {
        m_previousServer = qgetenv("PULSE_SERVER");
    }
    qputenv("PULSE_SERVER", address.toUtf8());
    m_pactl = pactl;
    m_address = address;
    m_running = true;
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (m_running) {
        if (m_previousServer) {
            qputenv("PULSE_SERVER", *m_previousServer);
        } else {
            qunsetenv("PULSE_SERVER");
        }
    }
    // This does not depend on m_running: the constructor may have given up waiting while the
    // daemon was still running.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

bool PrivateSoundServer::running() const
{
    return m_running;
}

std::optional<qint64> PrivateSoundServer::mostSoundWaitingUs() const
{
    if (!m_running) {
        return std::nullopt;
    }
    const std::optional<QByteArray> listing = askServer(m_pactl, m_address, {u"list"_s, u"sink-inputs"_s});
    if (!listing) {
        return std::nullopt;
    }
    // "Buffer Latency: 101854 usec"; a stream written behind what it played shows a wrapped
    // (huge) figure.
    std::optional<qint64> most;
    static const QRegularExpression line(u"Buffer Latency: (\\d+) usec"_s);
    for (auto match = line.globalMatch(QString::fromUtf8(*listing)); match.hasNext();) {
        bool ok = false;
        const qulonglong waitingUs = match.next().captured(1).toULongLong(&ok);
        // A figure too large for qint64, or even for 64 unsigned bits, becomes the largest qint64.
        // A wrapped 18446744073709551000 thus counts as a huge wait instead of turning negative.
        const qint64 clamped = ok && waitingUs < static_cast<qulonglong>(std::numeric_limits<qint64>::max())
                                   ? static_cast<qint64>(waitingUs)
                                   : std::numeric_limits<qint64>::max();
        // `most` stays empty until a first stream matches, so no stream at all differs from a
        // stream with 0 waiting.
        most = std::max(most.value_or(0), clamped);
    }
    return most;
}

} // namespace video_testing
