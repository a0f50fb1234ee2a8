/*
 * Runs the server program as a child process and prepares the configuration it starts on.
 * programConfig() builds the JSON, writeProgramConfig() stores it, and start() launches the
 * program on that path and reads its standard output until the serving line appears. start() and
 * output() drain the same pipe into m_output, so neither loses text the other has read.
 */
#include "server_process.h"

#include <tests/support/test_support.h>

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <csignal>

using namespace Qt::StringLiterals;

namespace server_testing {

ServerProcess::~ServerProcess()
{
    if (isRunning()) {
        kill();
    }
}

QString ServerProcess::start(const QString& configPath)
{
    static const QRegularExpression kServing(u"^gridwright-server: serving (https://\\S+)$"_s,
                                             QRegularExpression::MultilineOption);
    m_address.clear();
    m_process.start(testing_support::binDir() + u"/gridwright-server"_s, {u"--config"_s, configPath});
    testing_support::waitUntil(
        [this] {
            m_output += m_process.readAllStandardOutput();
            // captured(1) is empty without a match, so the wait goes on until the line is there or
            // the process has ended.
            m_address = kServing.match(QString::fromUtf8(m_output)).captured(1);
            return !m_address.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        60'000);
    return m_address;
}

bool ServerProcess::stop()
{
    if (!isRunning()) {
        return false;
    }
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    // A program ended by the signal itself reports CrashExit, so true means that it handled
    // SIGTERM and returned 0.
    return m_process.waitForFinished(30'000) && m_process.exitStatus() == QProcess::NormalExit
           && m_process.exitCode() == 0;
}

void ServerProcess::kill()
{
    if (isRunning()) {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(30'000);
    }
}

QByteArray ServerProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
    return m_output + m_errors;
}

QJsonObject programConfig(const TestDatabase& database, const QString& dataFolder)
{
    const TestCertificate& certificate = testCertificate(nullptr);
    return {{u"listen"_s, u"127.0.0.1:0"_s},
            {u"publicAddress"_s, u"https://127.0.0.1"_s},
            {u"certificateFile"_s, certificate.certificatePath},
            {u"keyFile"_s, certificate.keyPath},
            {u"database"_s, database.connection},
            {u"dataFolder"_s, dataFolder}};
}

QString writeProgramConfig(const QJsonObject& config, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QJsonDocument(config).toJson()) < 0) {
        return {};
    }
    return path;
}

} // namespace server_testing
