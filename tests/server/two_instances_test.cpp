// Two instances of the gridwright-server program on one database and one data folder, each on a
// loopback port of its own, as they stand behind one public address: what a client does through
// one holds on the other.

#include "server_process.h"
#include "server_test_support.h"

#include <tests/support/test_support.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonArray>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace Qt::StringLiterals;
using server_testing::HttpsClient;
using server_testing::ListenClient;
using server_testing::Reply;
using server_testing::ServerProcess;

namespace {

struct Grant {
    QString uid;
    QString accessToken;
    QString refreshToken;
};

class TwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        if (server_testing::testCertificate(&error).certificatePath.isEmpty()) {
            GTEST_SKIP() << error.toStdString();
        }
        const server_testing::TestDatabase database = server_testing::freshDatabase(&error);
        ASSERT_FALSE(database.name.isEmpty()) << error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
        const QJsonObject config = server_testing::programConfig(database, m_folder.filePath(u"data"_s));
        for (int i = 0; i < 2; ++i) {
            const QString path =
                server_testing::writeProgramConfig(config, m_folder.filePath(u"instance-%1.json"_s.arg(i)));
            ASSERT_FALSE(m_instances[i].start(path).isEmpty()) << m_instances[i].output().toStdString();
            m_clients[i].emplace(QUrl(m_instances[i].address()));
        }
    }

    void TearDown() override
    {
        for (ServerProcess& instance : m_instances) {
            if (instance.isRunning()) {
                EXPECT_TRUE(instance.stop()) << instance.output().toStdString();
            }
        }
    }

    HttpsClient& client(int instance) { return *m_clients[instance]; }

    Grant signUp(int instance, const QString& email)
    {
        const Reply reply = client(instance).post(
            u"/v1/auth/signUp"_s,
            server_testing::body({{u"email"_s, email}, {u"password"_s, u"Zebra-Quartz-9051"_s}}));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return grantOf(reply);
    }

    static Grant grantOf(const Reply& reply)
    {
        return {reply.json.value(u"uid"_s).toString(), reply.json.value(u"accessToken"_s).toString(),
                reply.json.value(u"refreshToken"_s).toString()};
    }

    // The status of reading the caller's own user document on `instance` with `token`.
    int readOwnUser(int instance, const Grant& grant, const QString& token)
    {
        return client(instance).get(documentRoute(u"users/"_s + grant.uid), server_testing::bearer(token)).status;
    }

    static QString documentRoute(const QString& path)
    {
        return u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path));
    }

    static QByteArray commitBody(const QString& clientId, const QString& path, const QVariantMap& data)
    {
        return server_testing::body(
            {{u"clientId"_s, clientId}, {u"writes"_s, QJsonArray{server_testing::setWrite(path, data)}}});
    }

    QTemporaryDir m_folder;
    ServerProcess m_instances[2];
    std::optional<HttpsClient> m_clients[2];
};

// A session made on one instance reads, listens and hears commits made through the other; once it
// is signed out on the one, the other refuses its token and closes its socket (the database tells
// every instance at once). Both ways round.
TEST_F(TwoInstancesTest, ASessionOfOneInstanceWorksOnTheOtherUntilItIsSignedOutThere)
{
    for (const auto& [origin, other] : {std::pair{0, 1}, std::pair{1, 0}}) {
        SCOPED_TRACE(u"signed in on instance %1, used on instance %2"_s.arg(origin).arg(other).toStdString());
        const Grant grant = signUp(origin, u"coach-%1@example.com"_s.arg(origin));
        ASSERT_FALSE(grant.accessToken.isEmpty());
        EXPECT_EQ(readOwnUser(other, grant, grant.accessToken), 200);

        ListenClient listener{QUrl(m_instances[other].address())};
        ASSERT_TRUE(listener.authenticate(grant.accessToken));
        listener.listen(u"me"_s, QString(u"users/"_s + grant.uid));
        const std::optional<QJsonObject> first = listener.nextFor(u"me"_s);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->value(u"documents"_s).toArray().isEmpty());

        const Reply written = client(origin).post(
            u"/v1/commit"_s, commitBody(u"name-commit-%1"_s.arg(origin), u"users/"_s + grant.uid, {{u"name"_s, u"Casey"_s}}),
            server_testing::bearer(grant.accessToken));
        ASSERT_EQ(written.status, 200) << written.body.toStdString();
        const std::optional<QJsonObject> heard = listener.nextFor(u"me"_s);
        ASSERT_TRUE(heard);
        const QJsonArray documents = heard->value(u"documents"_s).toArray();
        ASSERT_EQ(documents.size(), 1);
        EXPECT_EQ(documents.at(0).toObject().value(u"updateTime"_s), written.json.value(u"commitTime"_s));

        const Reply signedOut =
            client(origin).post(u"/v1/auth/signOut"_s, {}, server_testing::bearer(grant.accessToken));
        ASSERT_EQ(signedOut.status, 200) << signedOut.body.toStdString();
        QElapsedTimer sinceSignOut;
        sinceSignOut.start();
        EXPECT_EQ(readOwnUser(origin, grant, grant.accessToken), 401);
        // The other instance hears of it through the database; the test waits generously, the
        // figure is printed.
        int status = 0;
        EXPECT_TRUE(testing_support::waitUntil(
            [&] {
                status = readOwnUser(other, grant, grant.accessToken);
                return status != 200;
            },
            30'000));
        const qint64 refusedAfterMs = sinceSignOut.elapsed();
        EXPECT_EQ(status, 401);
        ASSERT_TRUE(listener.waitUntilClosed());
        EXPECT_EQ(listener.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        std::cout << "signed out on instance " << origin << ": refused on instance " << other << " after "
                  << refusedAfterMs << " ms, its socket closed after " << sinceSignOut.elapsed() << " ms\n";
        // And the token opens no new socket there.
        ListenClient late{QUrl(m_instances[other].address())};
        late.send({{u"type"_s, u"token"_s}, {u"token"_s, grant.accessToken}});
        ASSERT_TRUE(late.waitUntilClosed());
        EXPECT_EQ(late.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        for (const QJsonObject& message : late.pending()) {
            EXPECT_NE(message.value(u"type"_s).toString(), u"authenticated"_s);
        }
    }
}

// Refresh tokens rotate across instances: one traded on the second instance is used up on the
// first, and presenting it there again ends the session everywhere.
TEST_F(TwoInstancesTest, ARefreshTokenTradedOnOneInstanceIsUsedUpOnTheOther)
{
    const Grant signedUp = signUp(0, u"coach@example.com"_s);
    const Reply traded = client(1).post(u"/v1/auth/refresh"_s,
                                        server_testing::body({{u"refreshToken"_s, signedUp.refreshToken}}));
    ASSERT_EQ(traded.status, 200) << traded.body.toStdString();
    const Grant rotated = grantOf(traded);
    EXPECT_EQ(rotated.uid, signedUp.uid);
    EXPECT_EQ(readOwnUser(0, rotated, rotated.accessToken), 200);

    const Reply reused = client(0).post(u"/v1/auth/refresh"_s,
                                        server_testing::body({{u"refreshToken"_s, signedUp.refreshToken}}));
    EXPECT_EQ(reused.status, 401) << reused.body.toStdString();
    EXPECT_EQ(reused.json.value(u"code"_s).toString(), u"invalid-refresh-token"_s);
    for (const int instance : {0, 1}) {
        SCOPED_TRACE(instance);
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return readOwnUser(instance, rotated, rotated.accessToken) == 401; }, 30'000));
        const Reply renewed = client(instance).post(
            u"/v1/auth/refresh"_s, server_testing::body({{u"refreshToken"_s, rotated.refreshToken}}));
        EXPECT_EQ(renewed.status, 401) << renewed.body.toStdString();
    }
}

// A commit whose answer was lost, sent again with its client id to the other instance, lands once
// and answers the first one's time; so does one sent to both at the same moment.
TEST_F(TwoInstancesTest, ACommitResentWithItsClientIdToTheOtherInstanceLandsOnce)
{
    const Grant grant = signUp(0, u"coach@example.com"_s);
    const auto bearer = server_testing::bearer(grant.accessToken);
    const QString resentPath = u"users/%1/notes/resent"_s.arg(grant.uid);
    const QByteArray resent = commitBody(u"resent-commit-1"_s, resentPath, {{u"n"_s, 1}});
    const Reply first = client(0).post(u"/v1/commit"_s, resent, bearer);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const Reply again = client(1).post(u"/v1/commit"_s, resent, bearer);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.json.value(u"commitTime"_s), first.json.value(u"commitTime"_s));

    // The same commit to both instances at once: whichever takes the commit order first applies
    // it, the other answers its time.
    const QString racedPath = u"users/%1/notes/raced"_s.arg(grant.uid);
    const QByteArray raced = commitBody(u"raced-commit-1"_s, racedPath, {{u"n"_s, 2}});
    QNetworkAccessManager network;
    QList<QNetworkReply*> replies;
    for (const ServerProcess& instance : m_instances) {
        QNetworkRequest request(QUrl(instance.address() + u"/v1/commit"_s));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({server_testing::testCertificate(nullptr).certificate});
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        request.setRawHeader("Authorization", "Bearer " + grant.accessToken.toUtf8());
        replies.append(network.post(request, raced));
    }
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return replies.at(0)->isFinished() && replies.at(1)->isFinished(); }, 60'000));
    QStringList times;
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        times.append(QJsonDocument::fromJson(reply->readAll()).object().value(u"commitTime"_s).toString());
        reply->deleteLater();
    }
    EXPECT_FALSE(times.at(0).isEmpty());
    EXPECT_EQ(times.at(0), times.at(1));

    // Each document was written once, by the commit both answers name (a second landing would
    // have written it again at a later time), and both instances read it alike.
    for (const auto& [path, time] : {std::pair{resentPath, first.json.value(u"commitTime"_s).toString()},
                                     std::pair{racedPath, times.at(0)}}) {
        for (const int instance : {0, 1}) {
            SCOPED_TRACE(u"%1 on instance %2"_s.arg(path).arg(instance).toStdString());
            const Reply stored = client(instance).get(documentRoute(path), bearer);
            ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
            EXPECT_EQ(stored.json.value(u"createTime"_s).toString(), time);
            EXPECT_EQ(stored.json.value(u"updateTime"_s).toString(), time);
        }
    }
}

} // namespace
