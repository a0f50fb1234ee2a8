// The gridwright-server program as an operator starts it: a child process with a configuration
// file, on a database of the test program's PostgreSQL cluster.

#include "commit_load.h"
#include "raw_tls_connection.h"
#include "server_test_support.h"
#include "test_smtp_server.h"

#include <platform/postgres/postgres_document_storage.h>
#include <tests/support/test_support.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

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

// Sets up what a program start needs: the test certificate, a database from freshDatabase() and a
// temporary folder. Configurations, password files and data go under m_folder, which QTemporaryDir
// deletes with the fixture. The processes are locals of the test bodies, so they are gone before
// the folder is.
class ServerProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        m_certificate = testCertificate(&error);
        // Without a certificate the test is skipped, while a missing database or folder fails it.
        // Either way SetUp() returns at once and googletest does not run the test body.
        if (m_certificate.certificatePath.isEmpty()) {
            GTEST_SKIP() << error.toStdString();
        }
        m_database = freshDatabase(&error);
        ASSERT_FALSE(m_database.name.isEmpty()) << error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
    }

    QJsonObject goodConfig() const
    {
        // Port 0 lets the system pick a free port, so programs can run side by side; the real port
        // is known only from the serving line. Tests that need something else change single fields
        // of the returned object.
        return {{u"listen"_s, u"127.0.0.1:0"_s},
                {u"publicAddress"_s, u"https://127.0.0.1"_s},
                {u"certificateFile"_s, m_certificate.certificatePath},
                {u"keyFile"_s, m_certificate.keyPath},
                {u"database"_s, m_database.connection},
                {u"dataFolder"_s, m_folder.filePath(u"data"_s)}};
    }

    // Replaces a file of the same name and answers the full path. The QFile is closed, and with
    // that flushed, when the function returns, so a child process given the path finds the
    // complete content.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(m_folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // With the default name, each call overwrites the configuration before it. Programs started
    // side by side get file names of their own.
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

    // Kept apart from startServing() so that two processes can be started back to back and waited
    // for afterwards. It takes standard output off the process, so later reads begin after the
    // text consumed here; standard error is left alone for the failure messages.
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
                // A process that has ended finishes the wait as well, so a failed start answers an
                // empty address at once and not after the full 60 seconds.
                return !address.isEmpty() || process.state() == QProcess::NotRunning;
            },
            60'000);
        return address;
    }

    server_testing::TestCertificate m_certificate;
    server_testing::TestDatabase m_database;
    QTemporaryDir m_folder;
};

// Runs the program once for each faulty configuration and expects exit code 2, nothing on standard
// output and one line on standard error that starts with the field at fault. Each table case
// changes a single top-level field of goodConfig(), so the complaint can be traced to that change.
TEST_F(ServerProgramTest, EachBadStartExitsTwoWithOneLineNamingItsCause)
{
    // Makes a readable, unencrypted EC key that does not belong to the test certificate. The start
    // therefore gets past reading the key and has to fail on comparing it with the certificate,
    // which is a different message from the one for a file without a key.
    QProcess ec;
    ec.start(u"openssl"_s, {u"ecparam"_s, u"-genkey"_s, u"-name"_s, u"prime256v1"_s, u"-noout"_s, u"-out"_s,
                            m_folder.filePath(u"ec.pem"_s)});
    ASSERT_TRUE(ec.waitForFinished(30'000) && ec.exitCode() == 0);
    const QString notPem = writeFile(u"garbage.pem"_s, "this is no certificate\n");
    // A database whose schema a newer server wrote.
    QString error;
    const server_testing::TestDatabase newer = freshDatabase(&error);
    ASSERT_FALSE(newer.name.isEmpty()) << error.toStdString();
    // Opening the database once through the storage code gives it the gridwright_schema table that
    // the UPDATE needs. Raising the version to 99 afterwards makes it look newer than the program,
    // and the matching case expects that number in its message.
    ASSERT_TRUE(platform::PostgresDocumentStorage::open(newer.connection, &error)) << error.toStdString();
    ASSERT_TRUE(server_testing::executeSql(newer.name, u"UPDATE gridwright_schema SET version = 99"_s, &error))
        << error.toStdString();

    // `expected` is compared as a prefix, so a case can stop before wording it does not want to
    // pin down, such as the reason the system gives for an unreadable file.
    struct Case {
        const char* name;
        QString field;
        QJsonValue value; // Undefined: the field is left out
        QString expected; // the line, after "gridwright-server: "
    };
    const QString missing = m_folder.filePath(u"missing.pem"_s);
    const QString twoLines = writeFile(u"two-lines"_s, "first\nsecond\n");
    // A complete mail section. The two helpers below work on copies of it with one member changed
    // or removed, so the other members cannot be what the program complains about.
    const QJsonObject smtp{{u"host"_s, u"mail.example.org"_s},
                           {u"port"_s, 587},
                           {u"from"_s, u"noreply@example.org"_s},
                           {u"user"_s, u"mailer"_s},
                           {u"passwordFile"_s, writeFile(u"smtp-password"_s, "secret\n")}};
    const auto smtpWith = [&smtp](const QString& field, const QJsonValue& value) {
        QJsonObject changed = smtp;
        // insert() replaces a member that exists and adds one that does not, so this helper serves
        // wrong values ("port" as 0) and unknown names ("pasword") alike.
        changed.insert(field, value);
        return changed;
    };
    const auto smtpWithout = [&smtp](const QString& field) {
        QJsonObject changed = smtp;
        changed.remove(field);
        return changed;
    };
    // The cases run from malformed text to values that fail only when they are used: files that
    // cannot be read, a key of another certificate, a database that does not answer, and folders
    // under /proc, where not even root can make a directory. The sender case contains a line
    // break, and its expected text shows it escaped, because a raw one would split the message
    // into two lines.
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
        {"a media folder that cannot be made", u"mediaFolder"_s, u"/proc/gridwright-media"_s, u"mediaFolder: cannot make /proc/gridwright-media"_s},
        {"a mail server that is no object", u"smtp"_s, u"mail.example.org"_s, u"smtp: expected a JSON object"_s},
        {"a mail server without a host", u"smtp"_s, smtpWithout(u"host"_s), u"smtp.host: missing"_s},
        {"a mail server host with a path", u"smtp"_s, smtpWith(u"host"_s, u"mail.example.org/x"_s), u"smtp.host: \"mail.example.org/x\" is not a host name or address"_s},
        {"a mail server port out of range", u"smtp"_s, smtpWith(u"port"_s, 0), u"smtp.port: expected a whole number from 1 to 65535"_s},
        {"a mail server port as text", u"smtp"_s, smtpWith(u"port"_s, u"587"_s), u"smtp.port: expected a whole number from 1 to 65535"_s},
        {"a sender that is no mail address", u"smtp"_s, smtpWith(u"from"_s, u"Gridwright\r\nBcc: x@example.org"_s), u"smtp.from: \"Gridwright\\r\\nBcc: x@example.org\" is not a mail address"_s},
        {"a mail user without a password file", u"smtp"_s, smtpWithout(u"passwordFile"_s), u"smtp.passwordFile: \"user\" and \"passwordFile\" go together"_s},
        {"an unreadable mail password file", u"smtp"_s, smtpWith(u"passwordFile"_s, missing), u"smtp.passwordFile: cannot read "_s + missing},
        {"a mail password file of two lines", u"smtp"_s, smtpWith(u"passwordFile"_s, twoLines), u"smtp.passwordFile: "_s + twoLines + u" must hold the password alone, on one line"_s},
        {"a mail trust file without a certificate", u"smtp"_s, smtpWith(u"caFile"_s, notPem), u"smtp.caFile: "_s + notPem + u" holds no certificate in PEM"_s},
        {"an unknown mail server field", u"smtp"_s, smtpWith(u"pasword"_s, u"x"_s), u"smtp.pasword: unknown field"_s},
        {"a rate limit of zero", u"authRateLimit"_s, QJsonObject{{u"perAddress"_s, 0}, {u"perEmail"_s, 5}, {u"windowSeconds"_s, 60}}, u"authRateLimit.perAddress: expected a whole number from 1 to 1000000"_s},
        {"a rate limit without its window", u"authRateLimit"_s, QJsonObject{{u"perAddress"_s, 10}, {u"perEmail"_s, 5}}, u"authRateLimit.windowSeconds: missing"_s},
    };
    for (const Case& c : cases) {
        // Every case goes through the same checks, so the case name is added to the failure
        // messages to tell which one broke.
        SCOPED_TRACE(c.name);
        QJsonObject config = goodConfig();
        // Undefined marks a field to leave out. The other values replace a good field or, as with
        // "lisen", add one the program does not know.
        if (c.value.isUndefined()) {
            config.remove(c.field);
        } else {
            config.insert(c.field, c.value);
        }
        QProcess process;
        // Overwrites the same server.json for each case, which works because the program before it
        // has already been waited for.
        process.start(serverProgram(), {u"--config"_s, writeConfig(config)});
        ASSERT_TRUE(process.waitForFinished(60'000));
        // The exit code has a meaning only after a normal exit, so a crash is ruled out
        // separately.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        // Splitting "text\n" gives "text" and an empty piece; skipping empty pieces makes that
        // count as the one line it is.
        const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << errors.toStdString();
        EXPECT_TRUE(lines.first().startsWith(u"gridwright-server: "_s + c.expected)) << lines.first().toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }

    // Not JSON at all, and no configuration file.
    QProcess broken;
    // The JSON stops after a key and its colon, so no field can be named and the complaint is
    // expected under "config".
    broken.start(serverProgram(), {u"--config"_s, writeFile(u"broken.json"_s, "{\"listen\": ")});
    ASSERT_TRUE(broken.waitForFinished(60'000));
    EXPECT_EQ(broken.exitCode(), 2);
    EXPECT_TRUE(broken.readAllStandardError().startsWith("gridwright-server: config: not JSON"));
    QProcess absent;
    // `missing` is a path in the test folder at which no file was written, used here as the
    // configuration itself.
    absent.start(serverProgram(), {u"--config"_s, missing});
    ASSERT_TRUE(absent.waitForFinished(60'000));
    EXPECT_EQ(absent.exitCode(), 2);
    EXPECT_TRUE(absent.readAllStandardError().startsWith(QByteArray("gridwright-server: config: cannot read " + missing.toUtf8())));
}

// A database address where something takes the connection and never answers (a hung server, a
// port that is not PostgreSQL's) ends the start after the connection time-out, with no time-out
// named in the configuration.
TEST_F(ServerProgramTest, ADatabaseThatTakesTheConnectionAndNeverAnswersEndsTheStartWithExitTwo)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The system completes the connections; nothing reads or answers them.
    silent.pauseAccepting();
    QJsonObject config = goodConfig();
    // The port is the one the system gave the silent listener. Unlike the unreachable database in
    // the test above, this string sets no connect_timeout, so the limit has to come from the
    // program.
    config.insert(u"database"_s, u"host=127.0.0.1 port=%1 dbname=x user=postgres"_s.arg(silent.serverPort()));
    QProcess process;
    process.start(serverProgram(), {u"--config"_s, writeConfig(config)});
    // Generous: the connection time-out is a few seconds; without one the start never ends.
    ASSERT_TRUE(process.waitForFinished(120'000)) << "the start waited on the silent database";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(u"gridwright-server: database: Cannot reach the document database: "_s))
        << lines.first().toStdString();
    // The beginning checked above is the same as for a database that cannot be reached at all.
    // These words are what shows that the start ended because the time ran out.
    EXPECT_TRUE(lines.first().contains(u"timeout expired"_s)) << lines.first().toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

// Follows one program from its serving line to its stop: an HTTPS request is answered, an
// unencrypted one on the same port is not, and SIGTERM ends it with status 0.
TEST_F(ServerProgramTest, ServesHttpsOnceItSaysSoAndEndsOnSigterm)
{
    QProcess process;
    const QString address = startServing(process, writeConfig(goodConfig()));
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();

    server_testing::HttpsClient client{QUrl(address)};
    const server_testing::Reply reply = client.get(u"/v1/config"_s);
    ASSERT_EQ(reply.status, 200) << reply.networkError.toStdString() << reply.body.toStdString();
    EXPECT_EQ(reply.json.value(u"protocolVersion"_s).toInt(), 1);
    // Both values come from publicAddress in the configuration and not from the address listened
    // on, so they carry no port although `address` does.
    EXPECT_EQ(reply.json.value(u"publicBase"_s).toString(), u"https://127.0.0.1"_s);
    EXPECT_EQ(reply.json.value(u"apiBase"_s).toString(), u"https://127.0.0.1/v1/"_s);

    // Plain HTTP gets no answer of the protocol.
    QUrl plain(address);
    // Only the scheme changes; host and port stay, so the unencrypted request goes to the port
    // that speaks TLS. How the attempt fails is left open, and any outcome but 200 passes.
    plain.setScheme(u"http"_s);
    server_testing::HttpsClient plainClient{plain};
    EXPECT_NE(plainClient.get(u"/v1/config"_s).status, 200);

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15'000));
    // A program ended by the signal itself would be reported as CrashExit. NormalExit with code 0
    // shows that it handled SIGTERM and shut down by its own path.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // The wait for the serving line has already taken the earlier output, so this reads what was
    // written since, the closing line included.
    EXPECT_TRUE(process.readAllStandardOutput().contains("gridwright-server: stopped\n"));
}

// Both programs are started before either is waited for, so their first use of the same new
// database can overlap. Waiting for the first before starting the second would leave only an
// already prepared database to test.
TEST_F(ServerProgramTest, TwoInstancesStartingTogetherOnANewDatabaseBothServe)
{
    QProcess first;
    QProcess second;
    // The configurations are equal but for their file names. Port 0 gives each program a port of
    // its own, which the comparison of the two addresses below relies on.
    first.start(serverProgram(), {u"--config"_s, writeConfig(goodConfig(), u"first.json"_s)});
    second.start(serverProgram(), {u"--config"_s, writeConfig(goodConfig(), u"second.json"_s)});
    // Waiting for one after the other loses nothing: what the second program prints meanwhile
    // stays readable from its QProcess.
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

// Has the form of the client's list of extra header fields, so it can be passed as it is or
// extended, as the upload test does with a Content-Type.
QList<std::pair<QByteArray, QByteArray>> bearerField(const QString& token)
{
    return {{"Authorization", "Bearer " + token.toUtf8()}};
}

// Signs up the coach of the tests that need one account.
server_testing::Reply signUpCoach(server_testing::HttpsClient& client)
{
    return client.post(u"/v1/auth/signUp"_s,
                       compactJson({{u"email"_s, u"coach@example.com"_s}, {u"password"_s, u"Zebra-Quartz-9051"_s}}));
}

// The same token with one character of its signed part changed.
QString altered(const QString& token)
{
    QString changed = token;
    // Picks the middle of the part before the first dot: with the dot at index 36, the character
    // at 18 changes. Without a dot, indexOf() gives -1 and -1 / 2 is 0, so the first character
    // changes instead. The token must not be empty.
    const qsizetype at = token.indexOf(u'.') / 2;
    // An 'A' becomes 'B' and anything else becomes 'A', so the result differs from the input
    // whatever character was there.
    changed[at] = changed[at] == u'A' ? u'B' : u'A';
    return changed;
}

} // namespace

// Takes one account through its sessions in an order that matters. The reuse of an old refresh
// token ends the first session on purpose, so the sign-out part has to sign in again before it has
// a session to end.
TEST_F(ServerProgramTest, SessionsSignUpRefreshAndSignOutOverHttps)
{
    QProcess process;
    const QString address = startServing(process, writeConfig(goodConfig()));
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
    server_testing::HttpsClient client{QUrl(address)};
    const QString email = u"coach@example.com"_s;
    const QString password = u"Zebra-Quartz-9051"_s;
    // The document path is encoded whole, slash included, so that it stays one URL segment:
    // "users/abc" becomes "users%2Fabc". With an empty token no Authorization header is sent at
    // all, and the checks below tell that case (403) from a bad token (401).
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
    // A missing field reads as 0 and fails the comparison. Times in milliseconds are far below
    // 2^53, so a double holds them exactly.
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
    // A malformed body answers 400 and names its field. The service's own refusals carry their own
    // code and no field: 400 for the wrong password, 409 for an address already taken and 401 for
    // an unknown refresh token.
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
        // A reply without details yields an empty object and so an empty string, which equals the
        // QString() of the cases that expect no field.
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
    // The access tokens from before and after the rotation belong to the same session, so both
    // must stop working once the reuse has ended it, although neither was itself presented twice.
    EXPECT_EQ(readOwnUser(uid, rotatedAccess).status, 401);
    EXPECT_EQ(readOwnUser(uid, access).status, 401);
    EXPECT_NE(client.post(u"/v1/auth/refresh"_s, compactJson({{u"refreshToken"_s, rotatedRefresh}})).status, 200);

    // Sign-out ends the session of the token it carries: the next request with it is refused.
    const server_testing::Reply signedIn =
        client.post(u"/v1/auth/signIn"_s, compactJson({{u"email"_s, email}, {u"password"_s, password}}));
    // The text streamed after an assertion is evaluated only when it fails. Reading standard error
    // here therefore takes nothing away from the search for secrets at the end of the test.
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString() << process.readAllStandardError().toStdString();
    const QString second = signedIn.json.value(u"accessToken"_s).toString();
    EXPECT_EQ(readOwnUser(uid, second).status, 200);
    // An altered token must be refused without touching the real session, so the read after this
    // still has to answer 200. Only the sign-out with the genuine token may end it.
    EXPECT_EQ(client.post(u"/v1/auth/signOut"_s, {}, bearerField(altered(second))).status, 401);
    EXPECT_EQ(readOwnUser(uid, second).status, 200);
    const server_testing::Reply signedOut = client.post(u"/v1/auth/signOut"_s, {}, bearerField(second));
    EXPECT_EQ(signedOut.status, 200) << signedOut.body.toStdString();
    EXPECT_EQ(readOwnUser(uid, second).status, 401);
    EXPECT_NE(client.post(u"/v1/auth/refresh"_s,
                          compactJson({{u"refreshToken"_s, signedIn.json.value(u"refreshToken"_s).toString()}}))
                  .status,
              200);

    // processId() is 0 for a process that has ended, and kill() with 0 signals the caller's whole
    // process group. Making sure the program still runs keeps SIGTERM from reaching the test
    // itself.
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15'000));
    // Neither tokens nor the password reach the program's output.
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    // The part of the output already consumed while waiting for the serving line is not in here,
    // but these tokens were issued and the password was sent only after that line, so a leak of
    // them would be in what is searched.
    for (const QString& secret : {access, refresh, rotatedAccess, rotatedRefresh, second, password}) {
        EXPECT_FALSE(output.contains(secret.toUtf8()));
    }
}

namespace {

// The reset page's path and query in a mail that links to the public address
// "https://127.0.0.1" (empty when there is no such link).
QString resetLinkIn(const QByteArray& mail)
{
    // The link has to end its line, as the \r\n shows, and its code must have at least 20
    // characters. Group 1 starts at "/reset" because the public address has no port while the
    // program listens on one; the caller asks for the path through its own client instead.
    static const QRegularExpression kLink(u"https://127\\.0\\.0\\.1(/reset\\?mode=resetPassword&oobCode=[A-Za-z0-9_-]{20,})\\r\\n"_s);
    return kLink.match(QString::fromUtf8(mail)).captured(1);
}

QByteArray resetForm(const QString& link, const QString& password)
{
    // The code is read out of the link and encoded again for the form body. Both password fields
    // get the same value, so a form built here is never refused for two passwords that differ.
    const QString code = QUrlQuery(QUrl(link).query()).queryItemValue(u"oobCode"_s);
    return "mode=resetPassword&oobCode=" + QUrl::toPercentEncoding(code) + "&newPassword="
           + QUrl::toPercentEncoding(password) + "&confirmPassword=" + QUrl::toPercentEncoding(password);
}

const QList<std::pair<QByteArray, QByteArray>> kFormFields = {
    {"Content-Type", "application/x-www-form-urlencoded"}};

// The lines of the program's standard output that start with `prefix`.
QStringList linesStartingWith(const QByteArray& output, const QString& prefix)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(output).split(u'\n')) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

QSslKey testKey()
{
    QFile file(testCertificate(nullptr).keyPath);
    // Reads the key as RSA in PEM, the default encoding of QSslKey, and answers a null key when
    // the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QSslKey(file.readAll(), QSsl::Rsa) : QSslKey();
}

// A port free now, for a server that must come back at the same address.
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 has the system choose. The probe holds the port until the function returns, and its
    // destruction then frees the number for the server.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Goes through a whole password reset: the request, the mail, the page behind the link, the form,
// and what the change does to old passwords and sessions. The mail server runs on the test
// certificate, and caFile names that same certificate so that the program accepts it for STARTTLS.
TEST_F(ServerProgramTest, ResetMailGoesOverSmtpWithStartTlsAndItsLinkSetsTheNewPassword)
{
    server_testing::TestSmtpServer smtp(m_certificate.certificate, testKey());
    ASSERT_TRUE(smtp.start());
    const QString mailPassword = u"Mail-Secret-7731"_s;
    QJsonObject config = goodConfig();
    // The password file ends in a newline, while the mail server is expected to see the password
    // without it, so the program has to strip the line end before it logs in.
    config.insert(u"smtp"_s, QJsonObject{{u"host"_s, u"127.0.0.1"_s},
                                         {u"port"_s, smtp.port()},
                                         {u"from"_s, u"noreply@teams.example.org"_s},
                                         {u"user"_s, u"mailer"_s},
                                         {u"passwordFile"_s, writeFile(u"smtp-password"_s, mailPassword.toUtf8() + '\n')},
                                         {u"caFile"_s, m_certificate.certificatePath}});
    QProcess process;
    const QString address = startServing(process, writeConfig(config));
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
    server_testing::HttpsClient client{QUrl(address)};
    const QString email = u"coach@example.com"_s;
    const QString oldPassword = u"Zebra-Quartz-9051"_s;
    const QString newPassword = u"Harbor-Lantern-4410"_s;
    const server_testing::Reply signedUp =
        client.post(u"/v1/auth/signUp"_s, compactJson({{u"email"_s, email}, {u"password"_s, oldPassword}}));
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    const QString uid = signedUp.json.value(u"uid"_s).toString();
    const QString access = signedUp.json.value(u"accessToken"_s).toString();
    const QString refresh = signedUp.json.value(u"refreshToken"_s).toString();

    // An address without an account is answered exactly like one with it.
    const server_testing::Reply unknown =
        client.post(u"/v1/auth/sendPasswordReset"_s, compactJson({{u"email"_s, u"nobody@example.com"_s}}));
    const server_testing::Reply known = client.post(u"/v1/auth/sendPasswordReset"_s, compactJson({{u"email"_s, email}}));
    ASSERT_EQ(known.status, 200) << known.body.toStdString();
    EXPECT_EQ(unknown.status, known.status);
    EXPECT_EQ(unknown.body, known.body);

    // The answer is the same whether or not an account exists, so it says nothing about delivery.
    // The test watches the mail server's own list for that.
    ASSERT_TRUE(testing_support::waitUntil([&smtp] { return !smtp.mails().isEmpty(); }, 60'000))
        << process.readAllStandardOutput().toStdString();
    const server_testing::TestSmtpServer::Mail mail = smtp.mails().first();
    EXPECT_TRUE(mail.overTls);
    EXPECT_EQ(mail.user, u"mailer"_s);
    EXPECT_EQ(mail.password, mailPassword);
    EXPECT_EQ(mail.from, u"noreply@teams.example.org"_s);
    EXPECT_EQ(mail.recipients, QStringList{email});
    // The leading \r\n ties the match to the start of a header line; otherwise a field whose name
    // merely ends in "To:" would pass too.
    EXPECT_TRUE(mail.data.contains(QByteArray("\r\nTo: " + email.toUtf8() + "\r\n"))) << mail.data.toStdString();
    EXPECT_TRUE(mail.data.contains("From: Gridwright <noreply@teams.example.org>\r\n")) << mail.data.toStdString();
    const QString link = resetLinkIn(mail.data);
    ASSERT_FALSE(link.isEmpty()) << mail.data.toStdString();

    // The link shows the form for the account; the form sets the new password.
    const server_testing::Reply form = client.get(link);
    ASSERT_EQ(form.status, 200) << form.body.toStdString();
    EXPECT_TRUE(form.body.contains("Reset your password"));
    EXPECT_TRUE(form.body.contains(email.toUtf8()));
    EXPECT_TRUE(form.body.contains("action=\"/reset\""));
    // The link has been opened with a GET before this, so showing the form must not use up the
    // code. Only the form that sets the password does.
    const server_testing::Reply changed = client.post(u"/reset"_s, resetForm(link, newPassword), kFormFields);
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_TRUE(changed.body.contains("Password changed")) << changed.body.toStdString();

    // The old password is refused, the new one signs in, and the session from before is over.
    const server_testing::Reply oldSignIn =
        client.post(u"/v1/auth/signIn"_s, compactJson({{u"email"_s, email}, {u"password"_s, oldPassword}}));
    EXPECT_EQ(oldSignIn.status, 400);
    EXPECT_EQ(oldSignIn.json.value(u"code"_s).toString(), u"wrong-password"_s);
    const server_testing::Reply newSignIn =
        client.post(u"/v1/auth/signIn"_s, compactJson({{u"email"_s, email}, {u"password"_s, newPassword}}));
    EXPECT_EQ(newSignIn.status, 200) << newSignIn.body.toStdString();
    EXPECT_EQ(newSignIn.json.value(u"uid"_s).toString(), uid);
    // A new password has to end the sessions that were opened with the old one. Both halves are
    // checked: the refresh token can no longer be exchanged, and the access token no longer reads
    // documents.
    const server_testing::Reply oldRefresh = client.post(u"/v1/auth/refresh"_s, compactJson({{u"refreshToken"_s, refresh}}));
    EXPECT_EQ(oldRefresh.status, 401) << oldRefresh.body.toStdString();
    const server_testing::Reply oldAccess = client.get(
        u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(u"users/"_s + uid)), bearerField(access));
    EXPECT_EQ(oldAccess.status, 401) << oldAccess.body.toStdString();

    // The link works once.
    const server_testing::Reply again = client.get(link);
    EXPECT_EQ(again.status, 200);
    // A used link still answers 200, with a page that explains itself. The apostrophe may arrive
    // as it is or as an HTML entity, and either form is accepted.
    EXPECT_TRUE(again.body.contains("This link can&#x27;t be used") || again.body.contains("This link can't be used"))
        << again.body.toStdString();
    // Goes past the page and posts the form directly with a third password. The sign-in that
    // follows uses the second one, to show that the replay changed nothing.
    const server_testing::Reply replayed = client.post(u"/reset"_s, resetForm(link, u"Third-Password-1"_s), kFormFields);
    EXPECT_TRUE(replayed.body.contains("It has already been used")) << replayed.body.toStdString();
    EXPECT_EQ(client.post(u"/v1/auth/signIn"_s, compactJson({{u"email"_s, email}, {u"password"_s, newPassword}})).status,
              200);

    // One mail only: none for the address without an account.
    EXPECT_EQ(smtp.mails().size(), 1);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15'000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    EXPECT_FALSE(output.contains(mailPassword.toUtf8()));
    EXPECT_FALSE(output.contains(QUrlQuery(QUrl(link).query()).queryItemValue(u"oobCode"_s).toUtf8()));
    // A log line with this prefix and a file in the outbox are the two marks of a mail that no
    // server took, as the next test shows, so a delivered mail must leave neither. An outbox
    // folder that does not exist lists as empty and passes as well.
    EXPECT_TRUE(linesStartingWith(output, u"[ResetMail]"_s).isEmpty()) << output.toStdString();
    EXPECT_TRUE(QDir(m_folder.filePath(u"data/auth/outbox"_s)).entryList(QDir::Files).isEmpty());
}

// Makes the delivery fail in three ways and expects the same outcome each time: the request still
// answers 200, the mail is in the outbox with a working link, and one log line gives the cause and
// the file.
TEST_F(ServerProgramTest, ResetMailLandsInTheOutboxWithOneLineSayingWhyWhenNoSmtpServerTakesIt)
{
    // A port where nothing listens, and a server that never offers STARTTLS.
    quint16 closedPort = 0;
    {
        // The inner block destroys the probe before any program runs, which leaves closedPort as a
        // port that was just free and has no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    server_testing::TestSmtpServer plainOnly(m_certificate.certificate, testKey(), false);
    ASSERT_TRUE(plainOnly.start());
    // Writes the password file without a newline at its end, unlike the test before, so both forms
    // of the file are covered by a start that succeeds.
    const auto smtpAt = [this](quint16 port) {
        return QJsonObject{{u"host"_s, u"127.0.0.1"_s},
                           {u"port"_s, port},
                           {u"from"_s, u"noreply@teams.example.org"_s},
                           {u"user"_s, u"mailer"_s},
                           {u"passwordFile"_s, writeFile(u"smtp-password"_s, "Mail-Secret-7731")},
                           {u"caFile"_s, m_certificate.certificatePath}};
    };
    struct Case {
        const char* name;
        QJsonValue smtp; // Undefined: none configured
        QString line;    // how the log line begins
    };
    // Each line is compared as a prefix. The last one stops at the opening bracket, so the wording
    // of the cause stays open, while the second also pins the reason for a refused connection.
    const Case cases[] = {
        {"no SMTP server configured", QJsonValue::Undefined,
         u"[ResetMail] No SMTP server is configured: the password-reset mail was written to the outbox as "_s},
        {"an SMTP server that cannot be reached", smtpAt(closedPort),
         u"[ResetMail] The SMTP server 127.0.0.1:%1 did not take the password-reset mail (Couldn't connect to server"_s.arg(closedPort)},
        {"an SMTP server without STARTTLS", smtpAt(plainOnly.port()),
         u"[ResetMail] The SMTP server 127.0.0.1:%1 did not take the password-reset mail ("_s.arg(plainOnly.port())},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives data-0, data-1 and data-2, so that each case has an outbox to itself and can
        // expect exactly one file in it. The database is new for each case too, which lets the
        // same e-mail address sign up every time.
        const QString dataFolder = m_folder.filePath(u"data-%1"_s.arg(index++));
        QString error;
        const server_testing::TestDatabase database = freshDatabase(&error);
        ASSERT_FALSE(database.name.isEmpty()) << error.toStdString();
        QJsonObject config = goodConfig();
        config.insert(u"dataFolder"_s, dataFolder);
        config.insert(u"database"_s, database.connection);
        if (!c.smtp.isUndefined()) {
            config.insert(u"smtp"_s, c.smtp);
        }
        QProcess process;
        const QString address = startServing(process, writeConfig(config));
        ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
        server_testing::HttpsClient client{QUrl(address)};
        const QString email = u"coach@example.com"_s;
        ASSERT_EQ(client.post(u"/v1/auth/signUp"_s, compactJson({{u"email"_s, email}, {u"password"_s, u"Zebra-Quartz-9051"_s}}))
                      .status,
                  200);
        const server_testing::Reply sent = client.post(u"/v1/auth/sendPasswordReset"_s, compactJson({{u"email"_s, email}}));
        EXPECT_EQ(sent.status, 200) << sent.body.toStdString();

        const QDir outbox(dataFolder + u"/auth/outbox"_s);
        // Looks into the outbox right after the answer and without waiting. The program is thereby
        // held to finishing the delivery attempt and writing the file before it replies.
        const QStringList files = outbox.entryList({u"*.eml"_s}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        QFile message(outbox.filePath(files.first()));
        ASSERT_TRUE(message.open(QIODevice::ReadOnly));
        const QByteArray mail = message.readAll();
        const QString link = resetLinkIn(mail);
        ASSERT_FALSE(link.isEmpty()) << mail.toStdString();
        EXPECT_TRUE(mail.contains(QByteArray("\r\nTo: " + email.toUtf8() + "\r\n")));
        EXPECT_EQ(client.get(link).status, 200);

        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(15'000));
        // Read after the program has ended, so the output is complete and a second log line could
        // not still be on its way.
        const QByteArray output = process.readAllStandardOutput();
        const QStringList lines = linesStartingWith(output, u"[ResetMail]"_s);
        ASSERT_EQ(lines.size(), 1) << output.toStdString();
        EXPECT_TRUE(lines.first().startsWith(c.line)) << lines.first().toStdString();
        // The line has to end with the path of the very file found above, which ties the message
        // to the mail it speaks of.
        EXPECT_TRUE(lines.first().endsWith(outbox.filePath(files.first()))) << lines.first().toStdString();
        EXPECT_FALSE(output.contains("Mail-Secret-7731"));
    }
    // Nothing but the greeting and EHLO reached the server without STARTTLS: no login, no mail.
    EXPECT_TRUE(plainOnly.mails().isEmpty());
    EXPECT_TRUE(plainOnly.otherCommands().isEmpty()) << plainOnly.otherCommands().join(u' ').toStdString();
}

TEST_F(ServerProgramTest, SignInRoutesAnswer429BeyondTheLimitPerAddressAndPerEmailAndRecover)
{
    QJsonObject config = goodConfig();
    // Small limits let a handful of requests reach both of them, and the short window keeps the
    // recovery at the end to seconds. Both counts run at once, so the requests made for the e-mail
    // limit also use up the one for the client address.
    config.insert(u"authRateLimit"_s,
                  QJsonObject{{u"perAddress"_s, 6}, {u"perEmail"_s, 2}, {u"windowSeconds"_s, 5}});
    QProcess process;
    const QString address = startServing(process, writeConfig(config));
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
    server_testing::HttpsClient client{QUrl(address)};
    const auto resetFor = [&client](const QString& email) {
        return client.post(u"/v1/auth/sendPasswordReset"_s, compactJson({{u"email"_s, email}}));
    };

    // Per e-mail address: the third request naming it within the window is refused.
    EXPECT_EQ(resetFor(u"a@example.com"_s).status, 200);
    EXPECT_EQ(resetFor(u"A@Example.com "_s).status, 200);
    const server_testing::Reply perEmail = resetFor(u"a@example.com"_s);
    EXPECT_EQ(perEmail.status, 429) << perEmail.body.toStdString();
    EXPECT_EQ(perEmail.json.value(u"code"_s).toString(), u"too-many-requests"_s);
    // A missing or unreadable Retry-After converts to 0 and fails here, so the header must hold a
    // whole number of at least one second.
    EXPECT_GE(perEmail.header("Retry-After").toInt(), 1);
    // Per client address: six requests of any kind (a malformed one too), then every route and
    // the reset page's form refuse.
    EXPECT_EQ(resetFor(u"b@example.com"_s).status, 200);
    EXPECT_EQ(client.post(u"/v1/auth/signIn"_s, "not json").status, 400);
    EXPECT_EQ(resetFor(u"c@example.com"_s).status, 200);
    const server_testing::Reply perAddress = resetFor(u"d@example.com"_s);
    EXPECT_EQ(perAddress.status, 429) << perAddress.body.toStdString();
    EXPECT_EQ(perAddress.json.value(u"code"_s).toString(), u"too-many-requests"_s);
    EXPECT_EQ(client.post(u"/v1/auth/refresh"_s, compactJson({{u"refreshToken"_s, u"x"_s}})).status, 429);
    // The reset form draws on the same count as the /v1/auth routes, but it is answered with a
    // page to read, so the text is checked and not a JSON code.
    const server_testing::Reply page = client.post(u"/reset"_s, "oobCode=x&newPassword=abcdefg&confirmPassword=abcdefg",
                                                   kFormFields);
    EXPECT_EQ(page.status, 429);
    EXPECT_TRUE(page.body.contains("Too many attempts"));
    // Other routes are not limited.
    EXPECT_EQ(client.get(u"/v1/config"_s).status, 200);

    // Once the window has passed, the address is admitted again.
    server_testing::Reply recovered;
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            recovered = resetFor(u"e@example.com"_s);
            // Any status but 429 ends the wait, even that of a failed request, which is why the
            // 200 is checked separately below. `recovered` keeps the last reply for that.
            return recovered.status != 429;
        },
        30'000));
    EXPECT_EQ(recovered.status, 200) << recovered.body.toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15'000));
}

namespace {

// A commit through one instance reaches the live listeners of another at once (the database wakes
// it), and a stopping instance closes its sockets telling the clients it goes away.
TEST_F(ServerProgramTest, ACommitOnOneInstanceReachesTheListenersOfAnother)
{
    // Both programs use the fixture's database through goodConfig() and listen on ports of their
    // own. The account and the commit go to the writer, while the listener is connected to the
    // other one.
    QProcess watched;
    QProcess writer;
    const QString watchedAddress = startServing(watched, writeConfig(goodConfig(), u"watched.json"_s));
    const QString writerAddress = startServing(writer, writeConfig(goodConfig(), u"writer.json"_s));
    ASSERT_FALSE(watchedAddress.isEmpty()) << watched.readAllStandardError().toStdString();
    ASSERT_FALSE(writerAddress.isEmpty()) << writer.readAllStandardError().toStdString();

    server_testing::HttpsClient client{QUrl(writerAddress)};
    const server_testing::Reply signedUp = signUpCoach(client);
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    const QString uid = signedUp.json.value(u"uid"_s).toString();
    const QString token = signedUp.json.value(u"accessToken"_s).toString();

    server_testing::ListenClient listener{QUrl(watchedAddress)};
    // The token was issued by the writer, so this also requires one instance to accept a session
    // that was opened at another.
    ASSERT_TRUE(listener.authenticate(token));
    listener.listen(u"me"_s, QString(u"users/"_s + uid));
    const std::optional<QJsonObject> first = listener.nextFor(u"me"_s);
    ASSERT_TRUE(first);
    // The first message holds the full state, which is empty because signing up writes no users
    // document. Having received it also shows that the listener is in place, so the commit below
    // cannot come too early to be noticed.
    EXPECT_TRUE(first->value(u"full"_s).toBool());
    EXPECT_TRUE(first->value(u"documents"_s).toArray().isEmpty());

    const server_testing::Reply written = client.post(
        u"/v1/commit"_s,
        compactJson({{u"clientId"_s, u"program-commit-1"_s},
                     {u"writes"_s, QJsonArray{server_testing::setWrite(u"users/"_s + uid, {{u"name"_s, u"Casey"_s}})}}}),
        bearerField(token));
    ASSERT_EQ(written.status, 200) << written.body.toStdString();
    const std::optional<QJsonObject> changed = listener.nextFor(u"me"_s);
    ASSERT_TRUE(changed);
    // After the first message only changes are sent: not the full state, but just the one document
    // that was written.
    EXPECT_FALSE(changed->value(u"full"_s).toBool());
    const QJsonArray documents = changed->value(u"documents"_s).toArray();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.at(0).toObject().value(u"path"_s).toString(), u"users/"_s + uid);
    // Sequences arrive as text and are compared as numbers, since as text "10" would sort before
    // "9".
    EXPECT_GT(changed->value(u"sequence"_s).toString().toLongLong(), first->value(u"sequence"_s).toString().toLongLong());

    ::kill(static_cast<pid_t>(watched.processId()), SIGTERM);
    // The listener is still connected when SIGTERM arrives, so the program has to close the socket
    // itself. The GoingAway code tells a planned stop from a connection that merely broke.
    ASSERT_TRUE(listener.waitUntilClosed());
    EXPECT_EQ(listener.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(watched.waitForFinished(15'000));
    EXPECT_EQ(watched.exitCode(), 0);
    ::kill(static_cast<pid_t>(writer.processId()), SIGTERM);
    ASSERT_TRUE(writer.waitForFinished(15'000));
}

} // namespace

// The server killed (SIGKILL) while clients commit, commits in flight: started again, it holds
// every commit it acknowledged, none torn, and a commit whose answer was lost, sent again with its
// client id, lands once.
TEST_F(ServerProgramTest, KilledMidCommitItKeepsEveryAcknowledgedCommitWholeAndAResentOneLandsOnce)
{
    QJsonObject config = goodConfig();
    // A fixed port in place of 0, so that the restarted program comes back at the same address and
    // the client and the load made for the first one stay usable.
    config.insert(u"listen"_s, u"127.0.0.1:%1"_s.arg(freePort()));
    const QString configPath = writeConfig(config);
    QProcess process;
    const QString address = startServing(process, configPath);
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
    server_testing::HttpsClient client{QUrl(address)};
    const server_testing::Reply signedUp = signUpCoach(client);
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    const QString uid = signedUp.json.value(u"uid"_s).toString();
    const QString token = signedUp.json.value(u"accessToken"_s).toString();

    // A commit that landed but whose answer the client never saw.
    const server_testing::CommitLoad::Batch lost{u"answer-lost-0001"_s, u"users/%1/notes/lost-a"_s.arg(uid),
                                                 u"users/%1/notes/lost-b"_s.arg(uid), 7};
    // Kept as finished bytes so that the second sending is identical to the first, client id
    // included.
    const QByteArray lostCommit =
        compactJson({{u"clientId"_s, lost.clientId}, {u"writes"_s, server_testing::CommitLoad::writesOf(lost)}});
    // The answer does arrive here. The test plays a client that lost it and keeps it only to
    // compare its commitTime with that of the resend.
    const server_testing::Reply unseen = client.post(u"/v1/commit"_s, lostCommit, bearerField(token));
    ASSERT_EQ(unseen.status, 200) << unseen.body.toStdString();

    server_testing::CommitLoad load(QUrl(address), uid, token, 4);
    load.start();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            for (int c = 0; c < load.clientCount(); ++c) {
                // The kill waits until every client has at least five acknowledged commits and two
                // or more commits are unanswered. That gives both claims something to be checked
                // on: commits that must still be there, and commits whose fate is unknown.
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
    // The load is stopped only after the kill, so the clients were still committing when the
    // server died. Waiting until it is idle settles its lists before they are read below.
    load.stop();
    ASSERT_TRUE(testing_support::waitUntil([&] { return load.isIdle(); }, 120'000));
    // Comparing the joined text with "" makes a failure print the problems themselves, where a
    // check for emptiness would only say that there were some.
    EXPECT_EQ(load.failures().join(u"\n"_s).toStdString(), "");
    // Commits seen in flight may have been answered just before the signal took effect. This
    // confirms that the kill really left some in doubt; otherwise the resend check below would
    // have nothing to do.
    EXPECT_FALSE(load.inDoubt().isEmpty());

    QProcess again;
    // Demands the same address as before, which also fails when the program did not start, since
    // the address is then empty.
    ASSERT_EQ(startServing(again, configPath), address) << again.readAllStandardError().toStdString();
    // The token dates from before the kill and is used without signing in again, so the session
    // has to have survived as well.
    const QList<std::pair<QByteArray, QByteArray>> bearer = bearerField(token);
    const server_testing::Reply notes = client.post(
        u"/v1/query"_s,
        compactJson({{u"query"_s, QJsonObject{{u"collection"_s, u"users/%1/notes"_s.arg(uid)}}}}), bearer);
    ASSERT_EQ(notes.status, 200) << notes.body.toStdString();
    // Inspects the stored documents before anything is sent again. In the other order, the resends
    // could fill in what the kill had torn or lost, and the check would see nothing wrong.
    EXPECT_EQ(load.problemsIn(notes.json.value(u"documents"_s).toArray()).join(u"\n"_s).toStdString(), "");
    EXPECT_EQ(load.resendInDoubt(client).join(u"\n"_s).toStdString(), "");
    // Sent again, the commit whose answer was lost answers the time it landed at, once.
    const server_testing::Reply resent = client.post(u"/v1/commit"_s, lostCommit, bearer);
    ASSERT_EQ(resent.status, 200) << resent.body.toStdString();
    // An equal commitTime shows that the second sending was recognised and answered from the
    // first. The loop below confirms it on the documents, whose updateTime would have moved if
    // they had been written again.
    EXPECT_EQ(resent.json.value(u"commitTime"_s), unseen.json.value(u"commitTime"_s));
    for (const QString& path : {lost.firstPath, lost.secondPath}) {
        const server_testing::Reply stored =
            client.get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)), bearer);
        EXPECT_EQ(stored.json.value(u"updateTime"_s), unseen.json.value(u"commitTime"_s)) << path.toStdString();
    }

    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(15'000));
}

// A file being replaced when the server dies mid-way through the upload's body: the version stored
// before stays whole and served, and the next upload replaces it.
TEST_F(ServerProgramTest, KilledMidUploadItKeepsThePreviousVersionOfTheFileWhole)
{
    QJsonObject config = goodConfig();
    // Sets the media folder explicitly so that the test knows where to look for the stored files
    // and the staged upload.
    config.insert(u"mediaFolder"_s, m_folder.filePath(u"media"_s));
    const QString configPath = writeConfig(config);
    QProcess process;
    const QString address = startServing(process, configPath);
    ASSERT_FALSE(address.isEmpty()) << process.readAllStandardError().toStdString();
    server_testing::HttpsClient client{QUrl(address)};
    const server_testing::Reply signedUp = signUpCoach(client);
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    const QString token = signedUp.json.value(u"accessToken"_s).toString();
    // The object path is encoded into a single URL segment, "team_profiles%2F<uid>%2Favatar.png".
    // The same encoded text is cut out of this route again when the download address is asked for.
    const QString route =
        u"/v1/storage/o/"_s
        + QString::fromLatin1(QUrl::toPercentEncoding(u"team_profiles/"_s + signedUp.json.value(u"uid"_s).toString()
                                                      + u"/avatar.png"_s));
    auto pngHeaders = bearerField(token);
    pngHeaders.emplaceBack("Content-Type", "image/png");
    // One repeated letter with a tail of its own, 102405 bytes in all. A shortened file or one
    // mixed with the letters of the broken upload cannot be equal to it.
    const QByteArray first = QByteArray(100 * 1024, 'a') + "first";
    ASSERT_EQ(client.post(route, first, pngHeaders).status, 200);

    // Half of an 8 MiB body, then the server dies while its staged file is being written.
    const QDir blobs(m_folder.filePath(u"media/storage/blobs"_s));
    server_testing::RawTlsConnection upload(static_cast<quint16>(QUrl(address).port()));
    // Announces 8388608 bytes and sends 4194304, so the server is left waiting for the other half
    // and cannot complete the file before it is killed. A true from send() means only that the
    // bytes have left this side, hence the wait on the file below.
    ASSERT_TRUE(upload.send("POST " + route.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:"
                            + QByteArray::number(QUrl(address).port()) + "\r\nAuthorization: Bearer " + token.toLatin1()
                            + "\r\nContent-Type: image/png\r\nContent-Length: 8388608\r\n\r\n"
                            + QByteArray(4 * 1024 * 1024, 'b')));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            const QFileInfoList staged = blobs.entryInfoList({u"*.upload"_s}, QDir::Files);
            // At least 1 MiB of the staged file must be visible on disk, so the kill hits a write
            // in progress and not an upload that is still only in memory.
            return !staged.isEmpty() && staged.first().size() >= 1024 * 1024;
        },
        60'000));
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(30'000));
    upload.abort();

    QProcess again;
    const QString restarted = startServing(again, configPath);
    ASSERT_FALSE(restarted.isEmpty()) << again.readAllStandardError().toStdString();
    // The configuration keeps port 0, so the restarted program may have another address and needs
    // a client of its own.
    server_testing::HttpsClient after{QUrl(restarted)};
    const server_testing::Reply metadata = after.get(route, bearerField(token));
    ASSERT_EQ(metadata.status, 200) << metadata.body.toStdString();
    // The broken upload must not have counted: the generation is still that of the first upload,
    // and the replacement at the end is expected to be 2, not 3.
    EXPECT_EQ(metadata.json.value(u"generation"_s).toInteger(), 1);
    EXPECT_EQ(metadata.json.value(u"sizeBytes"_s).toInteger(), first.size());
    const server_testing::Reply located =
        after.get(u"/v1/storage/url/"_s + route.sliced(QStringLiteral("/v1/storage/o/").size()), bearerField(token));
    const QUrl download(located.json.value(u"downloadUrl"_s).toString());
    const server_testing::Reply stored =
        after.get(download.path(QUrl::FullyEncoded) + u'?' + download.query(QUrl::FullyEncoded));
    EXPECT_EQ(stored.status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints the size served and not some hundred
    // thousand bytes of content.
    EXPECT_TRUE(stored.body == first) << "served " << stored.body.size() << " bytes";
    // No blob but the first version's (the staged file goes once it is old).
    QStringList kept = blobs.entryList(QDir::Files);
    // The half-written staged file may still be there after the restart, so it is left out of the
    // count. What remains must be the single blob of the first version.
    kept.removeIf([](const QString& name) { return name.endsWith(u".upload"_s); });
    EXPECT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();

    const QByteArray second = QByteArray(200 * 1024, 'c') + "second";
    const server_testing::Reply replaced = after.post(route, second, pngHeaders);
    ASSERT_EQ(replaced.status, 200) << replaced.body.toStdString();
    EXPECT_EQ(replaced.json.value(u"generation"_s).toInteger(), 2);
    // Uses the download address obtained before the replacement, which must now serve the new
    // bytes, 204806 of them. The address therefore belongs to the file and not to one version of
    // it.
    EXPECT_TRUE(after.get(download.path(QUrl::FullyEncoded) + u'?' + download.query(QUrl::FullyEncoded)).body == second);

    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(15'000));
}
