// The connection while the team server cannot be reached, against the program as an operator runs
// it: paused (SIGSTOP) and continued (SIGCONT) by its process id, or stopped and started again on
// the same port. Calls made meanwhile wait in order and go when it is back; a commit whose answer
// was lost is sent again with its client id and lands once.

#include "remote_test_servers.h"

#include <platform/backend_error.h>
#include <platform/documents/document_write.h>
#include <platform/documents/field_path.h>
#include <platform/documents/field_value.h>
#include <remote/remote_api.h>
#include <remote/remote_connection.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using platform::BackendError;
using platform::DocumentWrite;
using remote::RemoteApi;
using remote::RemoteConnection;

// How one call ended: not yet, with success, or with the code it failed with.
struct Ending {
    bool done = false;
    QString code;
};

template <typename T>
QCoro::Task<void> record(QCoro::Task<T> task, std::shared_ptr<Ending> ending)
{
    try {
        co_await std::move(task);
    } catch (const BackendError& error) {
        ending->code = error.code();
    }
    ending->done = true;
}

class RemoteOfflineTest : public remote_testing::RemoteServerTest {
protected:
    void SetUp() override
    {
        RemoteServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        QString error;
        const QString failure = m_server.start(m_database, m_folder.path());
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

        RemoteConnection::Options options;
        options.serverAddress = m_server.address();
        options.trust = remote_testing::trustOf(m_server.address());
        options.answerWithin = std::chrono::milliseconds(2000);
        options.firstRetry = std::chrono::milliseconds(100);
        options.longestRetry = std::chrono::milliseconds(500);
        m_connection = std::make_unique<RemoteConnection>(options);
        m_connection->setAccessTokenSource(&m_tokens, &m_tokens);
        m_api.emplace(*m_connection);

        RemoteConnection::Request signUp;
        signUp.path = u"auth/signUp"_s;
        signUp.body = QJsonObject{{u"email"_s, u"coach@example.org"_s}, {u"password"_s, u"Zebra-Quartz-9051"_s}};
        signUp.credentials = RemoteConnection::Credentials::None;
        signUp.order = RemoteConnection::Order::Independent;
        signUp.answerWithin = std::chrono::milliseconds(60'000);
        const std::optional<QJsonObject> grant = testing_support::runTask(m_connection->send(signUp), 90'000);
        ASSERT_TRUE(grant);
        m_uid = grant->value(u"uid"_s).toString();
        m_tokens.token = grant->value(u"accessToken"_s).toString();
        ASSERT_FALSE(m_uid.isEmpty());
        ASSERT_TRUE(testing_support::runTask(m_api->commit({{DocumentWrite::Kind::Set, path(u"log"_s),
                                                              {{u"order"_s, QVariantList()}}, {}, std::nullopt}}),
                                             30'000));
    }

    void TearDown() override
    {
        m_server.resume();
    }

    QString path(const QString& note) const { return u"users/%1/notes/%2"_s.arg(m_uid, note); }

    // A commit that lands only once: it makes the note "c<n>" (refused when it exists) and adds
    // n to the log's order.
    QCoro::Task<platform::Timestamp> numberedCommit(int n)
    {
        const QString note = u"c%1"_s.arg(n);
        return m_api->commit(
            {{DocumentWrite::Kind::Set, path(note), {{u"n"_s, qint64(n)}}, {}, qint64(0)},
             {DocumentWrite::Kind::Update, path(u"log"_s), {},
              {{platform::FieldPath({u"order"_s}), platform::FieldValue::arrayUnion({qint64(n)})}}, std::nullopt}});
    }

    bool waitUntilOffline()
    {
        return testing_support::waitUntil([this] { return m_connection->state() == RemoteConnection::State::Offline; },
                                          60'000);
    }

    remote_testing::ProgramServer m_server;
    remote_testing::StaticTokens m_tokens;
    std::unique_ptr<RemoteConnection> m_connection;
    std::optional<RemoteApi> m_api;
    QString m_uid;
};

TEST_F(RemoteOfflineTest, CommitsMadeWhileTheServerIsPausedWaitInOrderAndLandOnceWhenItContinues)
{
    testing_support::LogCapture log;
    ASSERT_TRUE(m_server.pause());
    QList<std::shared_ptr<Ending>> endings;
    std::vector<QCoro::Task<void>> running;
    for (int n = 1; n <= 3; ++n) {
        endings.append(std::make_shared<Ending>());
        running.push_back(record(numberedCommit(n), endings.last()));
    }
    // The first commit went on the open connection and its answer is lost; the others wait.
    ASSERT_TRUE(waitUntilOffline());
    testing_support::runUntilIdle();
    for (const auto& ending : endings) {
        EXPECT_FALSE(ending->done);
    }

    ASSERT_TRUE(m_server.resume());
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return std::all_of(endings.begin(), endings.end(), [](const auto& e) { return e->done; }); }, 90'000));
    for (const auto& ending : endings) {
        EXPECT_EQ(ending->code, QString()) << ending->code.toStdString();
    }
    const auto logDocument = testing_support::runTask(m_api->getDocument(path(u"log"_s)), 30'000);
    ASSERT_TRUE(logDocument);
    EXPECT_EQ(logDocument->data().value(u"order"_s).toList(), (QVariantList{qint64(1), qint64(2), qint64(3)}));
    EXPECT_EQ(log.lines().filter(u"cannot be reached"_s).size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.lines().filter(u"can be reached again"_s).size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.lines().join(u'\n').contains(m_tokens.token));
}

TEST_F(RemoteOfflineTest, CallsMadeWhileTheServerIsStoppedGoWhenItIsStartedAgain)
{
    ASSERT_TRUE(m_server.stop());
    const auto committed = std::make_shared<Ending>();
    const auto called = std::make_shared<Ending>();
    const auto read = std::make_shared<Ending>();
    std::vector<QCoro::Task<void>> running;
    running.push_back(record(numberedCommit(1), committed));
    running.push_back(record(m_api->callFunction(u"noSuchFunction"_s, {}), called));
    running.push_back(record(m_api->getDocument(path(u"c1"_s)), read));
    ASSERT_TRUE(waitUntilOffline());
    testing_support::runUntilIdle();
    EXPECT_FALSE(committed->done || called->done || read->done);

    const QString failure = m_server.startAgain();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(testing_support::waitUntil([&] { return committed->done && called->done && read->done; }, 90'000));
    EXPECT_EQ(committed->code, QString());
    // The function call was never sent while the server was down: it went, and the server answered.
    EXPECT_EQ(called->code, u"not-found"_s);
    EXPECT_EQ(read->code, QString());
    const auto note = testing_support::runTask(m_api->getDocument(path(u"c1"_s)), 30'000);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->exists());
}

TEST_F(RemoteOfflineTest, AFunctionCallWhoseAnswerIsLostWhilePausedFailsUnavailableAndIsNotSentAgain)
{
    // The call goes on the connection the set-up left open, which the paused server's kernel
    // still takes: the server may run it once it continues, so it is not sent again.
    RemoteApi::Options options;
    options.functionAnswerWithin = std::chrono::milliseconds(2000);
    RemoteApi api(*m_connection, options);
    ASSERT_TRUE(m_server.pause());
    const auto failure = std::make_shared<Ending>();
    auto running = record(api.callFunction(u"noSuchFunction"_s, {}), failure);
    ASSERT_TRUE(testing_support::waitUntil([&] { return failure->done; }, 60'000));
    EXPECT_EQ(failure->code, u"unavailable"_s);

    ASSERT_TRUE(m_server.resume());
    const auto note = testing_support::runTask(m_api->getDocument(path(u"log"_s)), 60'000);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->exists());
}

} // namespace
