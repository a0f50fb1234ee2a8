// The gridwright-server program as an operator starts it: a child process with a configuration
// file, on a database of the test program's PostgreSQL cluster.

#include "commit_load.h"
#include "server_test_support.h"

#include <platform/postgres/postgres_document_storage.h>
#include <tests/support/test_support.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using server_testing::freshDatabase;
using server_testing::testCertificate;

namespace {

QString serverProgram()
{
    return testing_support::binDir() + u"/gridwright-server"_s;
}

class ServerProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_certificate = testCertificate(&error);
        if (m_certificate.certificatePath.isEmpty()) {
            GTEST_SKIP() << error.toStdString();
        }
        m_database = freshDatabase(&error);
        ASSERT_FALSE(m_database.name.isEmpty()) << error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
    }

    QJsonObject goodConfig() const
    {
        return {{u"listen"_s, u"127.0.0.1:0"_s},
                {u"publicAddress"_s, u"https://127.0.0.1"_s},
                {u"certificateFile"_s, m_certificate.certificatePath},
                {u"keyFile"_s, m_certificate.keyPath},
                {u"database"_s, m_database.connection},
                {u"dataFolder"_s, m_folder.filePath(u"data"_s)}};
    }

    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(m_folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QString writeConfig(const QJsonObject& config, const QString& name = u"server.json"_s) const
    {
        return writeFile(name, QJsonDocument(config).toJson());
    }

    // Starts the program; answers its address once it says it serves (empty when it did not).
    static QString startServing(QProcess& process, const QString& configPath)
    {
        process.start(serverProgram(), {u"--config"_s, configPath});
        return addressOnceServing(process);
    }

    static QString addressOnceServing(QProcess& process)
    {
        static const QRegularExpression kServing(u"^gridwright-server: serving (https://\\S+)$"_s,
                                                 QRegularExpression::MultilineOption);
        QString address;
        QByteArray out;
        testing_support::waitUntil(
            [&] {
                out += process.readAllStandardOutput();
                const QRegularExpressionMatch match = kServing.match(QString::fromUtf8(out));
                address = match.hasMatch() ? match.captured(1) : QString();
                return !address.isEmpty() || process.state() == QProcess::NotRunning;
            },
            60'000);
        return address;
    }

    server_testing::TestCertificate m_certificate;
    server_testing::TestDatabase m_database;
    QTemporaryDir m_folder;
};

TEST_F(ServerProgramTest, EachBadStartExitsTwoWithOneLineNamingItsCause)
{
    QProcess ec;
    ec.start(u"openssl"_s, {u"ecparam"_s, u"-genkey"_s, u"-name"_s, u"prime256v1"_s, u"-noout"_s, u"-out"_s,
                            m_folder.filePath(u"ec.pem"_s)});
    ASSERT_TRUE(ec.waitForFinished(30'000) && ec.exitCode() == 0);
    const QString notPem = writeFile(u"garbage.pem"_s, "this is no certificate\n");
    // A database whose schema a newer server wrote.
    QString error;
    const server_testing::TestDatabase newer = freshDatabase(&error);
    ASSERT_FALSE(newer.name.isEmpty()) << error.toStdString();
    ASSERT_TRUE(platform::PostgresDocumentStorage::open(newer.connection, &error)) << error.toStdString();
    ASSERT_TRUE(server_testing::executeSql(newer.name, u"UPDATE gridwright_schema SET version = 99"_s, &error))
        << error.toStdString();

    struct Case {
        const char* name;
        QString field;
        QJsonValue value; // Undefined: the field is left out
        QString expected; // the line, after "gridwright-server: "
    };
    const QString missing = m_folder.filePath(u"missing.pem"_s);
    const Case cases[] = {
        {"a missing field", u"keyFile"_s, QJsonValue::Undefined, u"keyFile: missing"_s},
        {"an unknown field", u"lisen"_s, u"127.0.0.1:0"_s, u"lisen: unknown field"_s},
        {"a listen address without a port", u"listen"_s, u"127.0.0.1"_s, u"listen: expected \"address:port\""_s},
        {"a listen address that is no address", u"listen"_s, u"example.org:443"_s, u"listen: \"example.org\" is not an IP address"_s},
        {"a port out of range", u"listen"_s, u"127.0.0.1:70000"_s, u"listen: \"70000\" is not a port"_s},
        {"a plain http public address", u"publicAddress"_s, u"http://teams.example.org"_s, u"publicAddress: expected an https address"_s},
        {"a public address with a path", u"publicAddress"_s, u"https://teams.example.org/api"_s, u"publicAddress: expected only a scheme"_s},
        {"a number where text belongs", u"dataFolder"_s, 7, u"dataFolder: expected non-empty text"_s},
        {"an unreadable certificate", u"certificateFile"_s, missing, u"certificateFile: cannot read " + missing},
        {"a certificate file without a certificate", u"certificateFile"_s, notPem, u"certificateFile: " + notPem + u" holds no certificate"_s},
        {"an unreadable key", u"keyFile"_s, missing, u"keyFile: cannot read " + missing},
        {"a key file without a key", u"keyFile"_s, notPem, u"keyFile: " + notPem + u" holds no unencrypted RSA or EC private key"_s},
        {"the key of another certificate", u"keyFile"_s, m_folder.filePath(u"ec.pem"_s), u"keyFile: "_s + m_folder.filePath(u"ec.pem"_s) + u" is not the key of the certificate"_s},
        {"a password in the connection string", u"database"_s, QString(m_database.connection + u" password=secret"_s), u"database: it names a password"_s},
        {"a connection string libpq cannot read", u"database"_s, u"host"_s, u"database: missing \"=\""_s},
        {"an unreachable database", u"database"_s, u"host=/nonexistent-folder dbname=x user=postgres connect_timeout=2"_s, u"database: Cannot reach the document database"_s},
        {"a schema of a newer server", u"database"_s, newer.connection, u"database: The document database was written by a newer version (format 99)"_s},
        {"a data folder that cannot be made", u"dataFolder"_s, u"/proc/gridwright-data"_s, u"dataFolder: cannot make /proc/gridwright-data"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject config = goodConfig();
        if (c.value.isUndefined()) {
            config.remove(c.field);
        } else {
            config.insert(c.field, c.value);
        }
        QProcess process;
        process.start(serverProgram(), {u"--config"_s, writeConfig(config)});
        ASSERT_TRUE(process.waitForFinished(60'000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << errors.toStdString();
        EXPECT_TRUE(lines.first().startsWith(u"gridwright-server: "_s + c.expected)) << lines.first().toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }

    // Not JSON at all, and no configuration file.
    QProcess broken;
    broken.start(serverProgram(), {u"--config"_s, writeFile(u"broken.json"_s, "{\"listen\": ")});
    ASSERT_TRUE(broken.waitForFinished(60'000));
    EXPECT_EQ(broken.exitCode(), 2);
    EXPECT_TRUE(broken.readAllStandardError().startsWith("gridwright-server: config: not JSON"));
    QProcess absent;
    absent.start(serverProgram(), {u"--config"_s, missing});
    ASSERT_TRUE(absent.waitForFinished(60'000));
    EXPECT_EQ(absent.exitCode(), 2);
    EXPECT_TRUE(absent.readAllStandardError().startsWith(QByteArray("gridwright-server: config: cannot read " + missing.toUtf8())));
}

TEST_F(ServerProgramTest, ServesHttpsOnceItSaysSoAndEndsOnSigterm)
{
    QProcess process;
    const QString address = startServing(process, writeConfig(goodConfig()));
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();

    server_testing::HttpsClient client{QUrl(address)};
    const server_testing::Reply reply = client.get(u"/v1/config"_s);
    ASSERT_EQ(reply.status, 200) << reply.networkError.toStdString() << reply.body.toStdString();
    EXPECT_EQ(reply.json.value(u"protocolVersion"_s).toInt(), 1);
    EXPECT_EQ(reply.json.value(u"publicBase"_s).toString(), u"https://127.0.0.1"_s);
    EXPECT_EQ(reply.json.value(u"apiBase"_s).toString(), u"https://127.0.0.1/v1/"_s);

    // Plain HTTP gets no answer of the protocol.
    QUrl plain(address);
    plain.setScheme(u"http"_s);
    server_testing::HttpsClient plainClient{plain};
    EXPECT_NE(plainClient.get(u"/v1/config"_s).status, 200);

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("gridwright-server: stopped\n"));
}

TEST_F(ServerProgramTest, TwoInstancesStartingTogetherOnANewDatabaseBothServe)
{
    QProcess first;
    QProcess second;
    first.start(serverProgram(), {u"--config"_s, writeConfig(goodConfig(), u"first.json"_s)});
    second.start(serverProgram(), {u"--config"_s, writeConfig(goodConfig(), u"second.json"_s)});
    const QString firstAddress = addressOnceServing(first);
    const QString secondAddress = addressOnceServing(second);
    ASSERT_FALSE(firstAddress.isEmpty()) << first.readAllStandardError().toStdString();
    ASSERT_FALSE(secondAddress.isEmpty()) << second.readAllStandardError().toStdString();
    EXPECT_NE(firstAddress, secondAddress);
    for (QProcess* process : {&first, &second}) {
        ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        ASSERT_TRUE(process->waitForFinished(15'000));
        EXPECT_EQ(process->exitCode(), 0);
    }
}

} // namespace

namespace {

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QList<std::pair<QByteArray, QByteArray>> bearerField(const QString& token)
{
    return {{"Authorization", "Bearer " + token.toUtf8()}};
}

// The same token with one character of its signed part changed.
QString altered(const QString& token)
{
    QString changed = token;
    const qsizetype at = token.indexOf(u'.') / 2;
    changed[at] = changed[at] == u'A' ? u'B' : u'A';
    return changed;
}

} // namespace

TEST_F(ServerProgramTest, SessionsSignUpRefreshAndSignOutOverHttps)
{
    QProcess process;
    const QString address = startServing(process, writeConfig(goodConfig()));
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
    server_testing::HttpsClient client{QUrl(address)};
    const QString email = u"coach@example.com"_s;
    const QString password = u"Zebra-Quartz-9051"_s;
    const auto readOwnUser = [&client](const QString& uid, const QString& token) {
        return client.get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(u"users/"_s + uid)),
                          token.isEmpty() ? QList<std::pair<QByteArray, QByteArray>>{} : bearerField(token));
    };

    const server_testing::Reply signedUp =
        client.post(u"/v1/auth/signUp"_s, compactJson({{u"email"_s, email}, {u"password"_s, password}}));
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    const QString uid = signedUp.json.value(u"uid"_s).toString();
    const QString access = signedUp.json.value(u"accessToken"_s).toString();
    const QString refresh = signedUp.json.value(u"refreshToken"_s).toString();
    ASSERT_FALSE(uid.isEmpty());
    ASSERT_FALSE(access.isEmpty());
    ASSERT_FALSE(refresh.isEmpty());
    EXPECT_GT(signedUp.json.value(u"accessExpiresMs"_s).toDouble(), double(QDateTime::currentMSecsSinceEpoch()));

    // The token is who reads the user's own document; without it nobody may, altered it is refused.
    EXPECT_EQ(readOwnUser(uid, access).status, 200);
    const server_testing::Reply anonymous = readOwnUser(uid, QString());
    EXPECT_EQ(anonymous.status, 403) << anonymous.networkError.toStdString();
    const server_testing::Reply forged = readOwnUser(uid, altered(access));
    EXPECT_EQ(forged.status, 401);
    EXPECT_EQ(forged.json.value(u"code"_s).toString(), u"unauthenticated"_s);

    // Bad bodies and wrong credentials: 4xx naming the field, or the authentication service's code.
    struct Case {
        const char* name;
        QString route;
        QByteArray body;
        int status;
        QString code;
        QString field;
    };
    const Case cases[] = {
        {"not JSON", u"signIn"_s, "nope", 400, u"invalid-argument"_s, u"body"_s},
        {"no email", u"signIn"_s, compactJson({{u"password"_s, password}}), 400, u"invalid-argument"_s, u"email"_s},
        {"a number for the password", u"signUp"_s, compactJson({{u"email"_s, u"b@example.com"_s}, {u"password"_s, 5}}), 400,
         u"invalid-argument"_s, u"password"_s},
        {"no refresh token", u"refresh"_s, compactJson({}), 400, u"invalid-argument"_s, u"refreshToken"_s},
        {"a wrong password", u"signIn"_s, compactJson({{u"email"_s, email}, {u"password"_s, u"Wrong-Password-1"_s}}), 400,
         u"wrong-password"_s, QString()},
        {"an address taken", u"signUp"_s, compactJson({{u"email"_s, email}, {u"password"_s, password}}), 409,
         u"email-already-in-use"_s, QString()},
        {"an unknown refresh token", u"refresh"_s, compactJson({{u"refreshToken"_s, u"made-up"_s}}), 401,
         u"invalid-refresh-token"_s, QString()},
        {"an unknown route", u"signInWithMagic"_s, compactJson({}), 404, u"not-found"_s, u"path"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const server_testing::Reply reply = client.post(u"/v1/auth/"_s + c.route, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        EXPECT_EQ(reply.json.value(u"code"_s).toString(), c.code);
        EXPECT_EQ(reply.json.value(u"details"_s).toObject().value(u"field"_s).toString(), c.field);
    }

    // A refresh rotates: the new pair works, the old refresh token is used up, and presenting it
    // again ends the session, so the pair it rotated to is refused too.
    const server_testing::Reply rotated = client.post(u"/v1/auth/refresh"_s, compactJson({{u"refreshToken"_s, refresh}}));
    ASSERT_EQ(rotated.status, 200) << rotated.body.toStdString();
    const QString rotatedAccess = rotated.json.value(u"accessToken"_s).toString();
    const QString rotatedRefresh = rotated.json.value(u"refreshToken"_s).toString();
    EXPECT_NE(rotatedRefresh, refresh);
    EXPECT_EQ(rotated.json.value(u"uid"_s).toString(), uid);
    EXPECT_EQ(readOwnUser(uid, rotatedAccess).status, 200);
    const server_testing::Reply reused = client.post(u"/v1/auth/refresh"_s, compactJson({{u"refreshToken"_s, refresh}}));
    EXPECT_EQ(reused.status, 401);
    EXPECT_EQ(reused.json.value(u"code"_s).toString(), u"invalid-refresh-token"_s);
    EXPECT_EQ(readOwnUser(uid, rotatedAccess).status, 401);
    EXPECT_EQ(readOwnUser(uid, access).status, 401);
    EXPECT_NE(client.post(u"/v1/auth/refresh"_s, compactJson({{u"refreshToken"_s, rotatedRefresh}})).status, 200);

    // Sign-out ends the session of the token it carries: the next request with it is refused.
    const server_testing::Reply signedIn =
        client.post(u"/v1/auth/signIn"_s, compactJson({{u"email"_s, email}, {u"password"_s, password}}));
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString() << process.readAllStandardError().toStdString();
    const QString second = signedIn.json.value(u"accessToken"_s).toString();
    EXPECT_EQ(readOwnUser(uid, second).status, 200);
    EXPECT_EQ(client.post(u"/v1/auth/signOut"_s, {}, bearerField(altered(second))).status, 401);
    EXPECT_EQ(readOwnUser(uid, second).status, 200);
    const server_testing::Reply signedOut = client.post(u"/v1/auth/signOut"_s, {}, bearerField(second));
    EXPECT_EQ(signedOut.status, 200) << signedOut.body.toStdString();
    EXPECT_EQ(readOwnUser(uid, second).status, 401);
    EXPECT_NE(client.post(u"/v1/auth/refresh"_s,
                          compactJson({{u"refreshToken"_s, signedIn.json.value(u"refreshToken"_s).toString()}}))
                  .status,
              200);

    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15'000));
    // Neither tokens nor the password reach the program's output.
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    for (const QString& secret : {access, refresh, rotatedAccess, rotatedRefresh, second, password}) {
        EXPECT_FALSE(output.contains(secret.toUtf8()));
    }
}

namespace {

// A port free now, for a server that must come back at the same address.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// The server killed (SIGKILL) while clients commit, commits in flight: started again, it holds
// every commit it acknowledged, none torn, and a commit whose answer was lost, sent again with its
// client id, lands once.
TEST_F(ServerProgramTest, KilledMidCommitItKeepsEveryAcknowledgedCommitWholeAndAResentOneLandsOnce)
{
    QJsonObject config = goodConfig();
    config.insert(u"listen"_s, u"127.0.0.1:%1"_s.arg(freePort()));
    const QString configPath = writeConfig(config);
    QProcess process;
    const QString address = startServing(process, configPath);
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
    server_testing::HttpsClient client{QUrl(address)};
    const server_testing::Reply signedUp = client.post(
        u"/v1/auth/signUp"_s, compactJson({{u"email"_s, u"coach@example.com"_s}, {u"password"_s, u"Zebra-Quartz-9051"_s}}));
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    const QString uid = signedUp.json.value(u"uid"_s).toString();
    const QString token = signedUp.json.value(u"accessToken"_s).toString();

    // A commit that landed but whose answer the client never saw.
    const server_testing::CommitLoad::Batch lost{u"answer-lost-0001"_s, u"users/%1/notes/lost-a"_s.arg(uid),
                                                 u"users/%1/notes/lost-b"_s.arg(uid), 7};
    const QByteArray lostCommit =
        compactJson({{u"clientId"_s, lost.clientId}, {u"writes"_s, server_testing::CommitLoad::writesOf(lost)}});
    const server_testing::Reply unseen = client.post(u"/v1/commit"_s, lostCommit, bearerField(token));
    ASSERT_EQ(unseen.status, 200) << unseen.body.toStdString();

    server_testing::CommitLoad load(QUrl(address), uid, token, 4);
    load.start();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            for (int c = 0; c < load.clientCount(); ++c) {
                if (load.ackedSinceMark(c) < 5) {
                    return false;
                }
            }
            return load.commitsInFlight() >= 2;
        },
        120'000))
        << load.failures().join(u'\n').toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(30'000));
    load.stop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return load.isIdle(); }, 120'000));
    EXPECT_EQ(load.failures().join(u"\n"_s).toStdString(), "");
    EXPECT_FALSE(load.inDoubt().isEmpty());

    QProcess again;
    ASSERT_EQ(startServing(again, configPath), address) << again.readAllStandardError().toStdString();
    const QList<std::pair<QByteArray, QByteArray>> bearer = bearerField(token);
    const server_testing::Reply notes = client.post(
        u"/v1/query"_s,
        compactJson({{u"query"_s, QJsonObject{{u"collection"_s, u"users/%1/notes"_s.arg(uid)}}}}), bearer);
    ASSERT_EQ(notes.status, 200) << notes.body.toStdString();
    EXPECT_EQ(load.problemsIn(notes.json.value(u"documents"_s).toArray()).join(u"\n"_s).toStdString(), "");
    EXPECT_EQ(load.resendInDoubt(client).join(u"\n"_s).toStdString(), "");
    // Sent again, the commit whose answer was lost answers the time it landed at, once.
    const server_testing::Reply resent = client.post(u"/v1/commit"_s, lostCommit, bearer);
    ASSERT_EQ(resent.status, 200) << resent.body.toStdString();
    EXPECT_EQ(resent.json.value(u"commitTime"_s), unseen.json.value(u"commitTime"_s));
    for (const QString& path : {lost.firstPath, lost.secondPath}) {
        const server_testing::Reply stored =
            client.get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)), bearer);
        EXPECT_EQ(stored.json.value(u"updateTime"_s), unseen.json.value(u"commitTime"_s)) << path.toStdString();
    }

    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(15'000));
}
