#pragma once

#include <platform/documents/document_write.h>
#include <platform/tls/server_trust.h>
#include <remote/remote_connection.h>
#include <server/team_server.h>
#include <tests/server/server_process.h>
#include <tests/server/server_test_support.h>

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace platform {
class Clock;
} // namespace platform

namespace remote_testing {

// What every test against a team server starts from: the test certificate (the test is skipped
// without openssl), a fresh database of the program's PostgreSQL cluster and a folder of its own.
// A fixture that adds to SetUp() goes on only when !IsSkipped() && !HasFatalFailure().
class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override;

    QTemporaryDir m_folder;
    server_testing::TestDatabase m_database;
};

// Stands for the account `token` names (a stand-in "token-<uid>", or one a session was granted);
// a refused token is not replaced.
class StaticTokens final : public QObject, public remote::AccessTokenSource {
public:
    explicit StaticTokens(QString initial = {}) : token(std::move(initial)) {}
    QCoro::Task<QString> currentAccessToken() override;
    QCoro::Task<QString> replaceRefusedAccessToken(QString refused) override;

    QString token;
};

platform::DocumentWrite setOf(const QString& path, const QVariantMap& data);
platform::DocumentWrite deleteOf(const QString& path);

// A port of the loopback interface that nobody listened on a moment ago.
quint16 freeLoopbackPort();

// The trust of a client of a test server at `address`: the test certificate.
platform::ServerTrust trustOf(const QUrl& address);

// A team server in the test's process whose public address is its own listen address, so that a
// client follows the API base its configuration names back to it. Without `sessionsOn` the
// stand-in tokens ("token-<uid>") stand for whoever they name; with it, the server's own sessions
// on that clock decide.
struct InProcessServer {
    struct Options {
        platform::Clock* sessionsOn = nullptr;
        std::chrono::milliseconds functionTimeout{60'000};
    };
    // Empty with the reason in `error` when it cannot start.
    static std::unique_ptr<server::TeamServer> start(const server_testing::TestDatabase& database,
                                                     const QString& dataFolder, Options options, QString* error);
};

// The gridwright-server program on a port of its own (kept across restarts), public address
// matching, as an operator runs it.
class ProgramServer {
public:
    // Empty with the reason when it does not serve.
    QString start(const server_testing::TestDatabase& database, const QString& folder);
    // Starts it again on the same port and configuration.
    QString startAgain();
    bool stop() { return m_process.stop(); }
    // SIGSTOP and SIGCONT by process id.
    bool pause();
    bool resume();
    QUrl address() const { return m_address; }
    server_testing::ServerProcess& process() { return m_process; }

private:
    server_testing::ServerProcess m_process;
    QString m_configPath;
    QUrl m_address;
};

} // namespace remote_testing
