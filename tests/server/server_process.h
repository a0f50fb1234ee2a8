#pragma once

#include "server_test_support.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace server_testing {

// The gridwright-server program as an operator runs it: a child process started on a
// configuration file, stopped by its process id. A process still running when this object goes is
// killed (SIGKILL) and reaped.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program on the configuration file and waits (up to a minute) until it says it
    // serves; its address then ("https://127.0.0.1:<port>"), empty when it ended first.
    QString start(const QString& configPath);
    // SIGTERM by process id; true when it then ended with status 0 (within 30 s).
    bool stop();
    // SIGKILL by process id, and reaped.
    void kill();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    const QString& address() const { return m_address; }
    // Everything it wrote so far, standard output and standard error.
    QByteArray output();

private:
    QProcess m_process;
    QString m_address;
    QByteArray m_output;
    QByteArray m_errors;
};

// A configuration of the test certificate on `database`, listening on a free loopback port, with
// "https://127.0.0.1" as its public address and `dataFolder` as its data folder.
QJsonObject programConfig(const TestDatabase& database, const QString& dataFolder);
// Writes the configuration to `path`; the path, empty when it cannot be written.
QString writeProgramConfig(const QJsonObject& config, const QString& path);

} // namespace server_testing
