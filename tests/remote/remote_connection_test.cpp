// The connection to a team server: calls reach the API base the server's configuration names, and
// failures arrive with the hosted codes; a server the client does not trust, or one of another
// protocol, is named in one log line and gets nothing.

#include "remote_test_servers.h"

#include <platform/backend_error.h>
#include <platform/documents/document_write.h>
#include <platform/documents/field_path.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/server/http_endpoint.h>
#include <platform/server/loopback_http_server.h>
#include <platform/video/pending_answer.h>
#include <remote/remote_api.h>
#include <remote/remote_connection.h>
#include <tests/support/test_certificate.h>
#include <tests/support/test_support.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

using platform::BackendError;
using remote::RemoteApi;
using remote::RemoteConnection;
using remote_testing::setOf;

// The code of the BackendError the task throws; empty when it succeeds.
template <typename T>
QCoro::Task<BackendError> failureOf(QCoro::Task<T> task)
{
    // Only a BackendError is turned into a value; another exception passes on to whoever awaits
    // this task.
    try {
        co_await std::move(task);
    } catch (const BackendError& error) {
        co_return error;
    }
    // Success is returned as an error with an empty code, so a case that expects a code fails on
    // the comparison, and the text "succeeded" shows up in the test's output as the message.
    co_return BackendError({}, u"succeeded"_s);
}

// Puts an in-process server on the database and folder of the base fixture, and hands out
// connections that trust it and carry the fixed token "token-owner". The documents the tests may
// touch lie under users/owner.
class RemoteConnectionTest : public remote_testing::RemoteServerTest {
protected:
    void SetUp() override
    {
        RemoteServerTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function but not from this
        // one, so it has to be asked for here before the server is started on the base's database.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        QString error;
        m_server = remote_testing::InProcessServer::start(m_database, m_folder.path(), {}, &error);
        ASSERT_TRUE(m_server) << error.toStdString();
    }

    std::unique_ptr<RemoteConnection> connect(RemoteConnection::Options options = {})
    {
        // The address and the trust are overwritten whatever the caller passed; other options,
        // such as the retry times, are kept.
        options.serverAddress = m_server->address();
        options.trust = remote_testing::trustOf(m_server->address());
        auto connection = std::make_unique<RemoteConnection>(std::move(options));
        // The connection is handed pointers to m_tokens. A test's connection is a local and the
        // fixture outlives the test body, so the pointers stay valid for as long as the connection
        // does.
        connection->setAccessTokenSource(&m_tokens, &m_tokens);
        return connection;
    }

    std::unique_ptr<server::TeamServer> m_server;
    remote_testing::StaticTokens m_tokens{u"token-owner"_s};
};

TEST_F(RemoteConnectionTest, CallsReachTheServerAndItsFailuresArriveWithTheHostedCodes)
{
    const auto connection = connect();
    RemoteApi api(*connection);
    ASSERT_TRUE(testing_support::runTask(api.commit({setOf(u"users/owner/notes/n1"_s, {{u"n"_s, qint64(1)}}),
                                                    setOf(u"users/owner/notes/n2"_s, {{u"n"_s, qint64(2)}})})));
    // Looked at after a first call has succeeded, because the base comes from the configuration
    // the server sends and is not known from the address alone.
    EXPECT_EQ(connection->apiBase(), QUrl(m_server->address().toString() + u"/v1/"_s));

    const std::optional<platform::DocumentSnapshot> got = testing_support::runTask(api.getDocument(u"users/owner/notes/n2"_s));
    ASSERT_TRUE(got && got->exists());
    EXPECT_EQ(got->data().value(u"n"_s).toLongLong(), 2);

    platform::QueryDefinition query;
    query.collectionPath = u"users/owner/notes"_s;
    // Descending by n puts n2 (n = 2) before n1 (n = 1), the reverse of the order they were
    // written in, so the order of the answer shows that the sort was applied.
    query.orders = {{platform::FieldPath({u"n"_s}), platform::QueryDirection::Descending}};
    const auto found = testing_support::runTask(api.runQuery(query));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2);
    EXPECT_EQ(found->at(0).path(), u"users/owner/notes/n2"_s);

    struct Case {
        const char* name;
        QCoro::Task<BackendError> failure;
        QString code;
        QString field;
    };
    // A QCoro task starts running when it is created, so these four calls are already under way
    // before the loop below awaits the first. The array is not const because each task is moved
    // out when it is awaited.
    Case cases[] = {
        {"another user's document", failureOf(api.getDocument(u"users/other/notes/x"_s)), u"permission-denied"_s, {}},
        {"a function that does not exist", failureOf(api.callFunction(u"mintCoins"_s, {})), u"not-found"_s, u"name"_s},
        {"an update of a missing document",
         failureOf(api.commit({{platform::DocumentWrite::Kind::Update, u"users/owner/notes/none"_s, {},
                                {{platform::FieldPath({u"n"_s}), qint64(1)}}, std::nullopt}})),
         u"not-found"_s, {}},
        {"a query the planner refuses",
         failureOf(api.runQuery({u"users/owner/notes"_s, {}, {}, {}, -1})), u"invalid-argument"_s, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BackendError> error = testing_support::runTask(std::move(c.failure));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code) << error->message().toStdString();
        EXPECT_FALSE(error->message().isEmpty());
        // An empty field means the case says nothing about the details, not that they must lack a
        // field.
        if (!c.field.isEmpty()) {
            EXPECT_EQ(error->details().value(u"field"_s).toString(), c.field);
        }
    }
    // A refusal is still an answer from the server, so four failed calls leave the connection
    // online.
    EXPECT_EQ(connection->state(), RemoteConnection::State::Online);
}

// A TLS server of the test's own that counts the requests that reach it.
struct CountingServer {
    // Sets up the route but does not start listening; the test does that, and address() has its
    // port only afterwards. The handler captures this, so the object must stay where it was built.
    explicit CountingServer(const QSslConfiguration& tls)
    {
        platform::HttpEndpoint endpoint;
        endpoint.tls = tls;
        server.setEndpoint(endpoint);
        server.addRoute(u"/v1/"_s, [this](const platform::HttpRequest&, const QString& subPath, platform::HttpResponder responder) {
            ++requests;
            // The sub-path is what follows the route's prefix: a request for /v1/config is
            // recorded as "config".
            paths.append(subPath);
            // The answer is read anew for each request, so a test can fill it in after the start,
            // when the port it has to mention is known.
            responder.send(200, QJsonDocument(answer).toJson(), {{"Content-Type", "application/json"}});
        });
    }
    QUrl address() const { return QUrl(u"https://127.0.0.1:%1"_s.arg(server.port())); }

    platform::LoopbackHttpServer server;
    QJsonObject answer;
    int requests = 0;
    QStringList paths;
};

TEST_F(RemoteConnectionTest, AServerShowingAnotherCertificateIsNamedInTheLogAndGetsNoRequest)
{
    QString error;
    const testing_support::TestCertificate& other = testing_support::selfSignedCertificate(u"impostor"_s, &error);
    ASSERT_FALSE(other.certificatePath.isEmpty()) << error.toStdString();
    CountingServer impostor(other.serverTls());
    // Port 0 leaves the choice of a free port to the system.
    ASSERT_TRUE(impostor.server.start(0, &error)) << error.toStdString();

    testing_support::LogCapture log;
    RemoteConnection::Options options;
    options.serverAddress = impostor.address();
    // The trust is built from the address alone; the certificate made above is not passed to the
    // client anywhere.
    options.trust = remote_testing::trustOf(impostor.address());
    RemoteConnection connection(options);
    connection.setAccessTokenSource(&m_tokens, &m_tokens);
    RemoteApi api(connection);
    const auto failure = testing_support::runTask(
        failureOf(api.commit({setOf(u"users/owner/notes/secret"_s, {{u"words"_s, u"the playbook"_s}})})), 30'000);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), u"unavailable"_s) << failure->message().toStdString();

    // The route handler never ran, so neither the access token nor the body of the commit reached
    // the server as a request.
    EXPECT_EQ(impostor.requests, 0);
    const QStringList lines = log.lines().filter(u"is not trusted"_s);
    ASSERT_EQ(lines.size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(u"[RemoteConnection] The team server at "_s + impostor.address().toString()))
        << lines.first().toStdString();
    EXPECT_FALSE(lines.first().contains(u"token-owner"_s));
}

TEST_F(RemoteConnectionTest, AServerOfAnotherProtocolVersionIsNamedOnceAndHearsNothingMore)
{
    // This certificate is one the client accepts, as the config request recorded below shows. What
    // stops the client here is the version in the answer, not the TLS handshake.
    CountingServer newer(server_testing::testCertificate(nullptr).serverTls());
    QString error;
    ASSERT_TRUE(newer.server.start(0, &error)) << error.toStdString();
    newer.answer = QJsonObject{{u"protocolVersion"_s, 2},
                    {u"publicBase"_s, newer.address().toString()},
                    {u"apiBase"_s, QString(newer.address().toString() + u"/v2/"_s)}};

    testing_support::LogCapture log;
    RemoteConnection::Options options;
    options.serverAddress = newer.address();
    options.trust = remote_testing::trustOf(newer.address());
    RemoteConnection connection(options);
    RemoteApi api(connection);
    const auto first = testing_support::runTask(failureOf(api.getDocument(u"users/owner/notes/n1"_s)), 30'000);
    // A different kind of call on the same connection: it fails with the same code as the first,
    // and the recorded paths below show that it caused no request.
    const auto second = testing_support::runTask(failureOf(api.callFunction(u"ensureFilmTeam"_s, {})), 30'000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->code(), u"failed-precondition"_s);
    EXPECT_EQ(second->code(), u"failed-precondition"_s);
    EXPECT_EQ(connection.state(), RemoteConnection::State::Incompatible);

    // One entry for two calls: the configuration was fetched once and not asked for again after it
    // was found incompatible.
    EXPECT_EQ(newer.paths, QStringList{u"config"_s});
    // The logged address ends in a slash that address() does not have, so the slash is part of the
    // expected text. The whole line is compared, and the one-element list also fails if the line
    // is logged twice.
    const QString expected = u"[RemoteConnection] The team server at %1/ speaks protocol version 2; this app speaks "
                             "version 1. Nothing more is sent to it."_s.arg(newer.address().toString());
    EXPECT_EQ(log.lines().filter(u"protocol version"_s), QStringList{expected});
}

// Counts its calls and answers each only once the test lets it.
QCoro::Task<QVariantMap> answerOnceReleased(std::shared_ptr<platform::PendingAnswer> release)
{
    // The shared pointer is taken by value, so the suspended coroutine keeps the pending answer
    // alive by itself.
    co_await platform::PendingAnswer::wait(release);
    co_return QVariantMap{{u"ok"_s, true}};
}

TEST_F(RemoteConnectionTest, ACallableWhoseAnswerWasLostFailsUnavailableAndIsNotSentAgain)
{
    int calls = 0;
    const auto release = platform::PendingAnswer::make();
    m_server->functions().registerFunction(u"heldCount"_s, [&calls, release](QVariantMap, platform::Caller) {
        // Counted on entry, before the answer is held back, so a second sending would show even
        // though it got no answer either.
        ++calls;
        return answerOnceReleased(release);
    });
    RemoteConnection::Options options;
    options.firstRetry = std::chrono::milliseconds(100);
    options.longestRetry = std::chrono::milliseconds(500);
    const auto connection = connect(options);
    RemoteApi::Options apiOptions;
    // The function holds its answer until release->give(), so this limit of 1.5 s is what ends the
    // call. The 30 s given to runTask below is just an upper bound for the test.
    apiOptions.functionAnswerWithin = std::chrono::milliseconds(1500);
    RemoteApi api(*connection, apiOptions);

    const auto failure = testing_support::runTask(failureOf(api.callFunction(u"heldCount"_s, {})), 30'000);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), u"unavailable"_s) << failure->message().toStdString();
    EXPECT_EQ(calls, 1);
    // Given after the failure has been checked, so that the held function can finish; its late
    // answer must not change the outcome.
    release->give(true);

    // The connection finds the server again and the next call goes; the lost one was not sent again.
    ASSERT_TRUE(testing_support::runTask(api.getDocument(u"users/owner/notes/n1"_s), 30'000));
    EXPECT_EQ(connection->state(), RemoteConnection::State::Online);
    EXPECT_EQ(calls, 1);
}

// Uses no fixture, since no server or database is needed: the address points at a loopback port
// that is free, so connecting fails.
TEST(RemoteConnectionAlone, CallsStillWaitingWhenTheConnectionGoesFailUnavailable)
{
    RemoteConnection::Options options;
    options.serverAddress = QUrl(u"https://127.0.0.1:%1"_s.arg(remote_testing::freeLoopbackPort()));
    options.firstRetry = std::chrono::milliseconds(100);
    options.longestRetry = std::chrono::milliseconds(500);
    auto connection = std::make_unique<RemoteConnection>(options);
    RemoteApi api(*connection);
    QCoro::Task<BackendError> waiting = failureOf(api.getDocument(u"users/owner/notes/n1"_s));
    // Waiting for Offline makes sure that the connection has already tried and failed, and that
    // the call is being held for a later try when the connection is destroyed.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return connection->state() == RemoteConnection::State::Offline; }, 30'000));

    // The api still refers to the destroyed connection, so it must not be used after this line.
    // The task started earlier has to end with a failure instead of staying suspended for good.
    connection.reset();
    const std::optional<BackendError> failure = testing_support::runTask(std::move(waiting), 30'000);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), u"unavailable"_s);
}

} // namespace
