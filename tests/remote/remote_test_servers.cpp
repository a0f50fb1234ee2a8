/*
 * Prepares the certificate and database a remote test needs, and starts team servers for it,
 * either inside the test's process or as a separate program. Both ways of starting pick a free
 * loopback port, write it into the configuration as listen and public address, and move to another
 * port when the server does not come up, five times at most. ProgramServer remembers the
 * configuration file of its last attempt, so start() has to come before startAgain().
 */
#include "remote_test_servers.h"

#include <server/server_config.h>

#include <QJsonDocument>
#include <QTcpServer>

#include <csignal>

using namespace Qt::StringLiterals;

namespace remote_testing {

void RemoteServerTest::SetUp()
{
    QString error;
    // No certificate skips the test, while no database fails it. Either way only this function
    // returns, so a derived SetUp() must check before it goes on.
    if (server_testing::testCertificate(&error).certificatePath.isEmpty()) {
        GTEST_SKIP() << error.toStdString();
    }
    m_database = server_testing::freshDatabase(&error);
    ASSERT_FALSE(m_database.name.isEmpty()) << error.toStdString();
}

QCoro::Task<QString> StaticTokens::currentAccessToken()
{
    // A copy: GCC 12 moves a member named by co_return.
    QString copy = token;
    co_return copy;
}

QCoro::Task<QString> StaticTokens::replaceRefusedAccessToken(QString)
{
    co_return QString();
}

platform::DocumentWrite setOf(const QString& path, const QVariantMap& data)
{
    return {platform::DocumentWrite::Kind::Set, path, data, {}, std::nullopt};
}

platform::DocumentWrite deleteOf(const QString& path)
{
    return {platform::DocumentWrite::Kind::Delete, path, {}, {}, std::nullopt};
}

quint16 freeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes on return, so another process can take the
    // port before the caller does; 0 is returned when listening fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

platform::ServerTrust trustOf(const QUrl& address)
{
    return platform::ServerTrust::make(address, server_testing::testCertificate(nullptr).pem()).value_or(platform::ServerTrust());
}

namespace {

QJsonObject configOn(const server_testing::TestDatabase& database, const QString& dataFolder, quint16 port)
{
    QJsonObject config = server_testing::programConfig(database, dataFolder);
    config.insert(u"listen"_s, u"127.0.0.1:%1"_s.arg(port));
    config.insert(u"publicAddress"_s, u"https://127.0.0.1:%1"_s.arg(port));
    return config;
}

} // namespace

std::unique_ptr<server::TeamServer> InProcessServer::start(const server_testing::TestDatabase& database,
                                                           const QString& dataFolder, Options options, QString* error)
{
    if (server_testing::testCertificate(error).certificatePath.isEmpty()) {
        return nullptr;
    }
    // A port another test took meanwhile is tried again on another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freeLoopbackPort();
        std::optional<server::ServerConfig> parsed =
            server::ServerConfig::parse(server_testing::body(configOn(database, dataFolder, port)), error);
        // Another port would not mend a configuration that does not parse, so this ends the
        // attempts, unlike a failed start below.
        if (!parsed) {
            return nullptr;
        }
        server::TeamServer::Options serverOptions;
        serverOptions.config = std::move(*parsed);
        if (options.sessionsOn == nullptr) {
            serverOptions.tokens = std::make_shared<server_testing::StandInTokens>();
        }
        serverOptions.clock = options.sessionsOn;
        serverOptions.functionTimeout = options.functionTimeout;
        if (std::unique_ptr<server::TeamServer> server = server::TeamServer::start(std::move(serverOptions), error)) {
            return server;
        }
    }
    return nullptr;
}

QString ProgramServer::start(const server_testing::TestDatabase& database, const QString& folder)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freeLoopbackPort();
        m_configPath = server_testing::writeProgramConfig(configOn(database, folder + u"/data"_s, port),
                                                          folder + u"/server.json"_s);
        if (m_configPath.isEmpty()) {
            return u"the configuration cannot be written"_s;
        }
        // The process answers a non-empty string when it serves, the reverse of this method, where
        // empty means success. The address is set only then.
        if (!m_process.start(m_configPath).isEmpty()) {
            m_address = QUrl(u"https://127.0.0.1:%1"_s.arg(port));
            return {};
        }
    }
    return u"the server does not serve: "_s + QString::fromUtf8(m_process.output());
}

QString ProgramServer::startAgain()
{
    // The port was free a moment ago; the kernel may hold it briefly after the last connection.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The same file means the same port, so address() stays right and clients can reconnect.
        if (!m_process.start(m_configPath).isEmpty()) {
            return {};
        }
    }
    return u"the server does not serve again: "_s + QString::fromUtf8(m_process.output());
}

bool ProgramServer::pause()
{
    // The running check comes first because kill() with a process id of 0 would signal the test's
    // own process group. A stopped process keeps its sockets open, so clients meet silence rather
    // than a closed connection.
    return m_process.isRunning() && ::kill(static_cast<pid_t>(m_process.pid()), SIGSTOP) == 0;
}

bool ProgramServer::resume()
{
    return m_process.isRunning() && ::kill(static_cast<pid_t>(m_process.pid()), SIGCONT) == 0;
}

} // namespace remote_testing
