// The team server's protocol over HTTPS, served in-process on a database of the test program's
// PostgreSQL cluster, with access tokens of a stand-in verifier.

#include "server_test_support.h"

#include <platform/auth/access_token_verifier.h>
#include <platform/backend_error.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_json.h>
#include <platform/documents/field_value.h>
#include <platform/documents/timestamp.h>
#include <platform/functions/function_dispatcher.h>
#include <server/server_config.h>
#include <server/team_server.h>
#include <server/team_server_api.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QJsonArray>
#include <QNetworkReply>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using platform::Caller;
using server_testing::Reply;
namespace json = platform::document_json;

namespace {

// A function's answer, after `delayMs`.
QCoro::Task<QVariantMap> answerAfter(int delayMs, QVariantMap answer)
{
    // The timer suspends only this coroutine, so the event loop keeps serving while the answer is
    // pending. The delay and the answer are value parameters, held in the coroutine's own frame
    // until it resumes, so callers can pass temporaries.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delayMs);
    co_await timer;
    co_return answer;
}

QList<std::pair<QByteArray, QByteArray>> bearer(const QString& token)
{
    // An empty token gives no Authorization header at all, instead of "Bearer " with nothing after
    // it. The "nobody (no token)" row of the access matrix relies on this to reach the server as a
    // caller without credentials.
    if (token.isEmpty()) {
        return {};
    }
    return {{"Authorization", "Bearer " + token.toUtf8()}};
}

QByteArray body(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Goes through the same codec that decodes the answers, so the values come out tagged with their
// kind. The malformed writes of the bad-input test are built by hand because this helper cannot
// produce them.
QJsonObject setWrite(const QString& path, const QVariantMap& data)
{
    platform::DocumentWrite write;
    write.kind = platform::DocumentWrite::Kind::Set;
    write.path = path;
    write.data = data;
    return json::encodeWrite(write);
}

// googletest builds a new fixture object for each test, so each test has a database and a data
// folder of its own. Within one test both outlive a second startServer(), which replaces only the
// server and the client.
class TeamServerApiTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(u"https://127.0.0.1"_s); }

    // With `sessionsOn`, the server checks the tokens of its own sessions on `sessionsOn` as the
    // clock; otherwise the stand-in tokens stand for whoever they name.
    void startServer(const QString& publicAddress, platform::Clock* sessionsOn = nullptr)
    {
        // An earlier server has to be gone before another one starts on the same database and data
        // folder. It also leaves m_server null if a step below gives up, which a test can check.
        m_server.reset();
        QString error;
        const server_testing::TestCertificate& certificate = server_testing::testCertificate(&error);
        // A skip or a failed ASSERT returns only from this function. Under SetUp() googletest then
        // leaves out the test body; when a test body calls startServer() itself, that body carries
        // on.
        if (certificate.certificatePath.isEmpty()) {
            GTEST_SKIP() << error.toStdString();
        }
        // Made on the first start only, so documents stored before a restart within a test are
        // still there after it.
        if (m_database.name.isEmpty()) {
            m_database = server_testing::freshDatabase(&error);
            ASSERT_FALSE(m_database.name.isEmpty()) << error.toStdString();
        }
        // Port 0 lets the system pick a free port, so the real one is known only from
        // m_server->address() after the start. Tests that need the port read it there and never
        // from this configuration.
        const QJsonObject config{{u"listen"_s, u"127.0.0.1:0"_s},
                                 {u"publicAddress"_s, publicAddress},
                                 {u"certificateFile"_s, certificate.certificatePath},
                                 {u"keyFile"_s, certificate.keyPath},
                                 {u"database"_s, m_database.connection},
                                 {u"dataFolder"_s, m_folder.path()}};
        std::optional<server::ServerConfig> parsed = server::ServerConfig::parse(body(config), &error);
        ASSERT_TRUE(parsed) << error.toStdString();
        server::TeamServer::Options options;
        options.config = std::move(*parsed);
        if (sessionsOn == nullptr) {
            options.tokens = std::make_shared<server_testing::StandInTokens>();
        }
        options.clock = sessionsOn;
        // The tests' delays are chosen around these 300 ms: the function that answers after 200 ms
        // finishes in time, and the one that takes 1500 ms runs into the time-out. Changing one of
        // the three numbers means checking the other two.
        options.functionTimeout = std::chrono::milliseconds(300);
        m_server = server::TeamServer::start(std::move(options), &error);
        ASSERT_TRUE(m_server) << error.toStdString();
        m_client.emplace(m_server->address());
    }

    // Stores documents with the backend's rights, as only the backend may.
    void seed(const QList<std::pair<QString, QVariantMap>>& documents)
    {
        // All the documents of one call go into a single commit, each as a Set. The `true` in
        // Access is what gives the otherwise anonymous caller the backend's rights; the access
        // rules would refuse such writes from nobody.
        QList<platform::DocumentWrite> writes;
        for (const auto& [path, data] : documents) {
            writes.append({platform::DocumentWrite::Kind::Set, path, data, {}, std::nullopt});
        }
        ASSERT_TRUE(testing_support::runTask(
            m_server->database()->commit(writes, platform::DocumentDatabase::Access{Caller::nobody(), true})));
    }

    // The server takes a second commit with the same caller and the same `clientId` for a resend
    // and repeats the first answer without writing. Each commit meant to be new therefore needs an
    // identifier its caller has not used in that test.
    Reply commit(const QString& token, const QString& clientId, const QJsonArray& writes)
    {
        return m_client->post(u"/v1/commit"_s, body({{u"clientId"_s, clientId}, {u"writes"_s, writes}}), bearer(token));
    }

    // Signs up an account with the server's own sessions: its uid and access token.
    std::pair<QString, QString> signUp(const QString& email)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result. After a
        // failed sign-up the test goes on with whatever the answer held, empty strings for missing
        // fields. The access matrix signs in again with this same password, so the two must stay
        // equal.
        const Reply reply = m_client->post(
            u"/v1/auth/signUp"_s, body({{u"email"_s, email}, {u"password"_s, u"Zebra-Quartz-9051"_s}}));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return {reply.json.value(u"uid"_s).toString(), reply.json.value(u"accessToken"_s).toString()};
    }

    // The whole document path is percent-encoded, slashes included, so it travels as one URL
    // segment: users/owner becomes users%2Fowner. Left plain, its slashes would read as further
    // segments of the request's path.
    Reply getDocument(const QString& token, const QString& path)
    {
        return m_client->get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)), bearer(token));
    }

    // Members are destroyed in reverse order: the client first, then the server, and the data
    // folder last. Keep the folder declared before the server, or its files would be deleted while
    // the server still exists.
    QTemporaryDir m_folder;
    server_testing::TestDatabase m_database;
    std::unique_ptr<server::TeamServer> m_server;
    std::optional<server_testing::HttpsClient> m_client;
};

TEST_F(TeamServerApiTest, EveryStoredKindAndWriteInstructionArrivesAsSent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The values sit where a careless encoding loses something. 9007199254740993 is 2^53 + 1,
    // which a double would round to 9007199254740992; `smallest` is the lowest 64-bit integer; the
    // timestamp ends in a single microsecond, which a cut to milliseconds would drop.
    const QVariantMap values{
        {u"none"_s, QVariant::fromValue(nullptr)},
        {u"yes"_s, true},
        {u"big"_s, qint64(9007199254740993)},
        {u"smallest"_s, std::numeric_limits<qint64>::min()},
        {u"tenth"_s, 0.1},
        {u"nan"_s, nan},
        {u"up"_s, infinity},
        {u"down"_s, -infinity},
        {u"text"_s, u"Zoë \u00A0🏈 \"quoted\"\n"_s},
        {u"at"_s, QVariant::fromValue(platform::Timestamp::fromMicros(1'700'000'000'000'001))},
        {u"list"_s, QVariantList{qint64(1), u"two"_s, QVariantList{3.5}, QVariantMap{{u"k"_s, false}}}},
        {u"nested"_s, QVariantMap{{u"deeper"_s, QVariantMap{{u"leaf"_s, qint64(-7)}}}}},
    };
    QVariantMap withInstruction = values;
    withInstruction.insert(u"stamped"_s, platform::FieldValue::serverTimestamp());
    const Reply committed = commit(u"token-owner"_s, u"client-0001"_s, {setWrite(u"users/owner/notes/n1"_s, withInstruction)});
    ASSERT_EQ(committed.status, 200) << committed.body.toStdString();
    // The commit time travels as a string of microseconds since the epoch, hence toString() before
    // toLongLong(). It is compared below with the time the server put into `stamped`.
    const qint64 commitMicros = committed.json.value(u"commitTime"_s).toString().toLongLong();

    const Reply got = getDocument(u"token-owner"_s, u"users/owner/notes/n1"_s);
    ASSERT_EQ(got.status, 200) << got.body.toStdString();
    const platform::DocumentSnapshot snapshot = json::decodeSnapshot(got.json, u"answer"_s);
    ASSERT_TRUE(snapshot.exists());
    QVariantMap data = snapshot.data();
    // take() also removes the field, so that what remains can be compared whole with the values
    // that were sent. The server timestamp has to equal the commit's own time, not merely be close
    // to it.
    EXPECT_EQ(data.take(u"stamped"_s).value<platform::Timestamp>().microsSinceEpoch, commitMicros);
    // NaN is unequal even to itself, so it would make the comparison of the two maps fail. It is
    // checked alone and left out on both sides.
    EXPECT_TRUE(std::isnan(data.take(u"nan"_s).toDouble()));
    QVariantMap expected = values;
    expected.remove(u"nan"_s);
    EXPECT_EQ(data, expected);
    // QVariant compares numbers of different types by value, so the equality above does not prove
    // that an integer came back as an integer. The type is checked separately.
    EXPECT_EQ(data.value(u"big"_s).metaType().id(), QMetaType::LongLong);

    // Instructions of an update: union, removal and deletion of fields.
    platform::DocumentWrite update;
    // Each instruction meets a different state: a union into a list that exists, a deletion inside
    // a nested map, and a removal from `tags`, which the document does not have. The identifier
    // differs from the first commit's, or this one would count as a resend.
    update.kind = platform::DocumentWrite::Kind::Update;
    update.path = u"users/owner/notes/n1"_s;
    update.fields = {{platform::FieldPath({u"list"_s}), platform::FieldValue::arrayUnion({u"three"_s})},
                     {platform::FieldPath({u"nested"_s, u"deeper"_s}), platform::FieldValue::deleteField()},
                     {platform::FieldPath({u"tags"_s}), platform::FieldValue::arrayRemove({u"x"_s})}};
    ASSERT_EQ(commit(u"token-owner"_s, u"client-0002"_s, {json::encodeWrite(update)}).status, 200);
    const platform::DocumentSnapshot updated =
        json::decodeSnapshot(getDocument(u"token-owner"_s, u"users/owner/notes/n1"_s).json, u"answer"_s);
    // The list held four elements (1, "two", an inner list and a map) and "three" was not among
    // them, so the union makes five. `deeper` was the only key of `nested`, so its deletion leaves
    // an empty map.
    EXPECT_EQ(updated.data().value(u"list"_s).toList().size(), 5);
    EXPECT_EQ(updated.data().value(u"nested"_s).toMap(), QVariantMap());
    EXPECT_EQ(updated.data().value(u"tags"_s).toList(), QVariantList());
}

TEST_F(TeamServerApiTest, BadInputIsRefusedNamingTheFieldAndNothingIsWritten)
{
    // A valid write that comes first in the batches below, which is why the refused one is
    // reported as writes[1]. If the server applied writes one by one as it decoded them, this
    // document would be stored before the refusal.
    const QJsonObject good = setWrite(u"users/owner/notes/kept"_s, {{u"n"_s, qint64(1)}});
    // An empty `field` means that details.field is not checked, as for the document over its size,
    // which is a fault of the whole document and not of one field.
    struct Case {
        const char* name;
        QString path;
        QByteArray body;
        int status;
        QString code;
        QString field;
    };
    // Two such fields make 2 × 716,800 = 1,433,600 characters in one document. The request itself
    // must stay within kMaxBodyBytes, since a larger body is answered 413 and not the 400 expected
    // here.
    const QString bigText(700 * 1024, u'x');
    // The expected field is the path to the offending spot, with indices counted from 0.
    // {"integer": 5} has a bare JSON number under its tag and is reported at writes[1].data.count;
    // an untagged 1 is reported at its own field in the same way.
    const Case cases[] = {
        {"malformed JSON", u"/v1/commit"_s, "{\"clientId\": \"client-0001\", \"writes\": [", 400, u"invalid-argument"_s, u"body"_s},
        {"a body that is no object", u"/v1/commit"_s, "[1, 2]", 400, u"invalid-argument"_s, u"body"_s},
        {"a value tagged with the wrong kind", u"/v1/commit"_s,
         body({{u"clientId"_s, u"client-0001"_s},
               {u"writes"_s, QJsonArray{good, QJsonObject{{u"kind"_s, u"set"_s}, {u"path"_s, u"users/owner/notes/x"_s},
                                                          {u"data"_s, QJsonObject{{u"count"_s, QJsonObject{{u"integer"_s, 5}}}}}}}}}),
         400, u"invalid-argument"_s, u"writes[1].data.count"_s},
        {"a kind that does not exist", u"/v1/commit"_s,
         body({{u"clientId"_s, u"client-0001"_s},
               {u"writes"_s, QJsonArray{good, QJsonObject{{u"kind"_s, u"set"_s}, {u"path"_s, u"users/owner/notes/x"_s},
                                                          {u"data"_s, QJsonObject{{u"n"_s, QJsonObject{{u"bigint"_s, u"1"_s}}}}}}}}}),
         400, u"invalid-argument"_s, u"writes[1].data.n"_s},
        {"an untagged value", u"/v1/commit"_s,
         body({{u"clientId"_s, u"client-0001"_s},
               {u"writes"_s, QJsonArray{good, QJsonObject{{u"kind"_s, u"set"_s}, {u"path"_s, u"users/owner/notes/x"_s},
                                                          {u"data"_s, QJsonObject{{u"n"_s, 1}}}}}}}),
         400, u"invalid-argument"_s, u"writes[1].data.n"_s},
        {"an unknown write kind", u"/v1/commit"_s,
         body({{u"clientId"_s, u"client-0001"_s},
               {u"writes"_s, QJsonArray{good, QJsonObject{{u"kind"_s, u"upsert"_s}, {u"path"_s, u"users/owner/notes/x"_s}}}}}),
         400, u"invalid-argument"_s, u"writes[1].kind"_s},
        {"a commit without a client id", u"/v1/commit"_s, body({{u"writes"_s, QJsonArray{good}}}), 400,
         u"invalid-argument"_s, u"clientId"_s},
        {"a document over its size", u"/v1/commit"_s,
         body({{u"clientId"_s, u"client-0001"_s},
               {u"writes"_s, QJsonArray{good, setWrite(u"users/owner/notes/big"_s, {{u"a"_s, bigText}, {u"b"_s, bigText}})}}}),
         400, u"invalid-argument"_s, QString()},
        {"an unknown query operator", u"/v1/query"_s,
         body({{u"query"_s, QJsonObject{{u"collection"_s, u"users/owner/notes"_s},
                                        {u"filters"_s, QJsonArray{QJsonObject{{u"field"_s, QJsonArray{u"n"_s}},
                                                                              {u"op"_s, u"~="_s},
                                                                              {u"value"_s, QJsonObject{{u"integer"_s, u"1"_s}}}}}}}}}),
         400, u"invalid-argument"_s, u"query.filters[0].op"_s},
        {"an unknown function", u"/v1/functions/mintCoins"_s, "{\"data\": {}}", 404, u"not-found"_s, u"name"_s},
        {"a function's data that is not tagged", u"/v1/functions/ensureFilmTeam"_s, "{\"data\": {\"sport\": \"flag\"}}",
         400, u"invalid-argument"_s, u"data.sport"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = m_client->post(c.path, c.body, bearer(u"token-owner"_s));
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (!c.code.isEmpty()) {
            EXPECT_EQ(reply.json.value(u"code"_s).toString(), c.code);
            EXPECT_FALSE(reply.json.value(u"message"_s).toString().isEmpty());
            EXPECT_TRUE(reply.json.value(u"details"_s).isObject());
        }
        if (!c.field.isEmpty()) {
            EXPECT_EQ(reply.json.value(u"details"_s).toObject().value(u"field"_s).toString(), c.field);
        }
        // Checked after every case, so the trace names the one that let the valid write through.
        // The cases share one database, so the document would stay and the later cases would fail
        // as well; look at the first failure.
        EXPECT_FALSE(getDocument(u"token-owner"_s, u"users/owner/notes/kept"_s).json.value(u"exists"_s).toBool());
    }
}

// A body over the limit is refused before it is read, as soon as its head announces it.
TEST_F(TeamServerApiTest, AnOversizeBodyIsRefusedFromItsHead)
{
    // A plain TLS socket is used because the test has to announce a length without sending a body,
    // which an HTTP client would not do. The certificate is self-signed, so it is itself the
    // authority the socket trusts.
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({server_testing::testCertificate(nullptr).certificate});
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(u"127.0.0.1"_s, m_server->address().port());
    ASSERT_TRUE(testing_support::waitUntil([&socket] { return socket.isEncrypted(); }, 20'000));
    // One byte over the limit is the smallest length to be refused. Only the head is sent, so a
    // server that waited for the body would never answer, and the wait below would run out after
    // 20 seconds.
    const QByteArray head = "POST /v1/commit HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->address().port())
                            + "\r\nAuthorization: Bearer token-owner\r\nContent-Type: application/json\r\n"
                              "Content-Length: "
                            + QByteArray::number(server::TeamServerApi::kMaxBodyBytes + 1) + "\r\n\r\n";
    socket.write(head);
    QByteArray answer;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            // The answer can arrive in several pieces, so they are collected until the blank line
            // that ends its head.
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        },
        20'000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.toStdString();
    EXPECT_FALSE(getDocument(u"token-owner"_s, u"users/owner/notes/kept"_s).json.value(u"exists"_s).toBool());
}

TEST_F(TeamServerApiTest, ACommitResentAfterALostAnswerLandsOnce)
{
    // The server timestamp makes a second execution visible: writing again would stamp a later
    // time and change the stored document, whereas a constant value could be rewritten with the
    // same data.
    const QJsonArray writes{setWrite(u"users/owner/notes/once"_s, {{u"at"_s, platform::FieldValue::serverTimestamp()}})};
    const Reply first = commit(u"token-owner"_s, u"resend-0001"_s, writes);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const QJsonObject stored = getDocument(u"token-owner"_s, u"users/owner/notes/once"_s).json;

    // The same commit again, as a client sends it when the answer was lost: the first one's answer,
    // and nothing written.
    const Reply again = commit(u"token-owner"_s, u"resend-0001"_s, writes);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    // The answer has to be the first commit's, time included. The stored document, with its
    // version, is compared as a whole to show that nothing was written.
    EXPECT_EQ(again.json.value(u"commitTime"_s), first.json.value(u"commitTime"_s));
    EXPECT_EQ(getDocument(u"token-owner"_s, u"users/owner/notes/once"_s).json, stored);

    // Another commit, or another caller's with the same identifier, is a commit of its own.
    const Reply next = commit(u"token-owner"_s, u"resend-0002"_s, writes);
    // The same writes to the same path, but under a new identifier: they run again, so both the
    // commit time and the document's version move on.
    ASSERT_EQ(next.status, 200);
    EXPECT_NE(next.json.value(u"commitTime"_s), first.json.value(u"commitTime"_s));
    EXPECT_NE(getDocument(u"token-owner"_s, u"users/owner/notes/once"_s).json.value(u"version"_s),
              stored.value(u"version"_s));
    // The owner has already used resend-0001. The coach's commit with that identifier must still
    // write, which shows that identifiers are kept per caller and that nobody receives another
    // caller's answer.
    const QJsonArray theirs{setWrite(u"users/coach/notes/once"_s, {{u"n"_s, qint64(1)}})};
    ASSERT_EQ(commit(u"token-coach"_s, u"resend-0001"_s, theirs).status, 200);
    EXPECT_TRUE(getDocument(u"token-coach"_s, u"users/coach/notes/once"_s).json.value(u"exists"_s).toBool());

    // A refused commit leaves no receipt: sent again once it may, it lands.
    const QJsonArray refused{setWrite(u"users/coach/notes/not-mine"_s, {{u"n"_s, qint64(1)}})};
    EXPECT_EQ(commit(u"token-owner"_s, u"resend-0003"_s, refused).status, 403);
    EXPECT_EQ(commit(u"token-coach"_s, u"resend-0003"_s, refused).status, 200);

    // Receipts are the backend's own.
    const QString receipt = server::TeamServerApi::receiptPath(u"owner"_s, u"resend-0001"_s);
    // Even the caller whose commit the receipt records is refused when reading it.
    EXPECT_EQ(getDocument(u"token-owner"_s, receipt).status, 403);
}

TEST_F(TeamServerApiTest, TheHostFieldMustNameThePublicOrTheListenAddress)
{
    // The public address now differs from the listen address in both name and port, so each of the
    // two can be matched on its own. The listen port is new after this restart and has to be read
    // afterwards.
    startServer(u"https://teams.example.org:8443"_s);
    const QByteArray listen = "127.0.0.1:" + QByteArray::number(m_server->address().port());
    // The name matches in any letter case, but the port must be right: without one, HTTPS implies
    // 443, which is neither 8443 nor the listen port. "localhost" is refused although it reaches
    // the same machine, because only the two configured addresses count. 421 is HTTP's Misdirected
    // Request.
    const std::pair<QByteArray, int> cases[] = {
        {listen, 200},
        {"teams.example.org:8443", 200},
        {"TEAMS.example.org:8443", 200},
        {"teams.example.org", 421},
        {"teams.example.org:443", 421},
        {"localhost:" + QByteArray::number(m_server->address().port()), 421},
        {"evil.example:8443", 421},
        {"127.0.0.1", 421},
    };
    for (const auto& [host, status] : cases) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(m_client->get(u"/v1/config"_s, {{"Host", host}}).status, status);
    }
}

TEST_F(TeamServerApiTest, CallablesAnswerWithTheDispatchersCodesAndTimeOut)
{
    // insert() overwrites a `caller` sent in the data with the uid from the token. The handler is
    // not a coroutine itself: it returns the task of an inner one that takes the map by value, so
    // the data lives in that task's frame.
    m_server->functions().registerFunction(u"echo"_s, [](QVariantMap data, Caller caller) -> QCoro::Task<QVariantMap> {
        data.insert(u"caller"_s, caller.uid);
        return [](QVariantMap answer) -> QCoro::Task<QVariantMap> { co_return answer; }(std::move(data));
    });
    m_server->functions().registerFunction(u"never"_s, [](QVariantMap, Caller) -> QCoro::Task<QVariantMap> {
        // Answers well after the dispatcher's time-out.
        return answerAfter(1500, {});
    });
    // The request claims to come from "someone else"; the answer must say "player", the name in
    // the token, while `n` passes through unchanged.
    const Reply echoed = m_client->post(
        u"/v1/functions/echo"_s,
        body({{u"data"_s, json::encodeMap({{u"n"_s, qint64(5)}, {u"caller"_s, u"someone else"_s}})}}),
        bearer(u"token-player"_s));
    ASSERT_EQ(echoed.status, 200) << echoed.body.toStdString();
    EXPECT_EQ(json::decodeMap(echoed.json.value(u"result"_s), u"result"_s),
              (QVariantMap{{u"n"_s, qint64(5)}, {u"caller"_s, u"player"_s}}));

    const Reply late = m_client->post(u"/v1/functions/never"_s, "{}", bearer(u"token-player"_s));
    EXPECT_EQ(late.status, 504);
    EXPECT_EQ(late.json.value(u"code"_s).toString(), u"deadline-exceeded"_s);
}

// Stopping takes no new connection and answers what was asked before it.
TEST_F(TeamServerApiTest, AStopAnswersTheRequestsInFlightFirst)
{
    // 200 ms is long enough to stop the server while the function runs, and short enough to end
    // before the 300 ms function time-out, which would turn the answer into a 504.
    m_server->functions().registerFunction(u"slow"_s, [](QVariantMap, Caller) -> QCoro::Task<QVariantMap> {
        return answerAfter(200, {{u"done"_s, true}});
    });
    // HttpsClient waits for its answer before it returns, so it could not leave a request open
    // across the stop. This request is posted directly and its reply is looked at later.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_server->address().toString() + u"/v1/functions/slow"_s));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({server_testing::testCertificate(nullptr).certificate});
    request.setSslConfiguration(tls);
    request.setRawHeader("Authorization", "Bearer token-player");
    QNetworkReply* reply = network.post(request, QByteArray("{}"));
    // The function is running: the server has the request.
    ASSERT_TRUE(testing_support::waitUntil([this] { return m_server->requestsInFlight() > 0; }, 20'000));
    // Called only once the server counts the request as in flight. A stop before that could refuse
    // the connection, and nothing about draining would be tested. The 10 seconds are an upper
    // bound, far above the function's 200 ms.
    m_server->drainAndStop(std::chrono::milliseconds(10'000));
    ASSERT_TRUE(testing_support::waitUntil([reply] { return reply->isFinished(); }, 20'000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->errorString().toStdString();
    EXPECT_EQ(json::decodeMap(QJsonDocument::fromJson(reply->readAll()).object().value(u"result"_s), u"result"_s),
              (QVariantMap{{u"done"_s, true}}));
    delete reply;
    // And then it is closed.
    EXPECT_NE(m_client->get(u"/v1/config"_s).status, 200);
}

// The film room's access rules reach every caller of the protocol, who is what their token says.
TEST_F(TeamServerApiTest, TheFilmRoomsAccessMatrixHoldsOverHttps)
{
    // Every actor holds a real access token of the server's sessions.
    platform::FakeClock clock(QDateTime::currentDateTimeUtc());
    startServer(u"https://127.0.0.1"_s, &clock);
    // A failure inside startServer() does not end this test, so the test checks for itself that
    // there is a server before using it.
    ASSERT_TRUE(m_server);
    // The owner's first token has expired by the time the others sign in.
    const auto [owner, expiredToken] = signUp(u"owner@example.com"_s);
    // The order matters: the 11 minutes outlast the owner's first token, and the sign-in and the
    // other sign-ups come afterwards so that their tokens are still valid. An actor signed up
    // before this line would get 401 instead of the answer for their role.
    clock.advanceMs(11 * 60 * 1000);
    const QString ownerToken =
        m_client
            ->post(u"/v1/auth/signIn"_s, body({{u"email"_s, u"owner@example.com"_s}, {u"password"_s, u"Zebra-Quartz-9051"_s}}))
            .json.value(u"accessToken"_s)
            .toString();
    const auto [coach, coachToken] = signUp(u"coach@example.com"_s);
    const auto [player, playerToken] = signUp(u"player@example.com"_s);
    const auto [removed, removedToken] = signUp(u"removed@example.com"_s);
    const auto [outsider, outsiderToken] = signUp(u"outsider@example.com"_s);
    // Replaces the character halfway to the first dot with a different one: A becomes B, and
    // anything else becomes A. The token keeps its length and shape, so only its content can give
    // it away.
    QString alteredToken = ownerToken;
    alteredToken[alteredToken.indexOf(u'.') / 2] = alteredToken[alteredToken.indexOf(u'.') / 2] == u'A' ? u'B' : u'A';

    seed({{u"teams/T1"_s, {{u"ownerId"_s, owner}, {u"name"_s, u"Hawks"_s}}},
          {u"teams/T1/members/"_s + owner, {{u"uid"_s, owner}, {u"role"_s, u"owner"_s}}},
          {u"teams/T1/members/"_s + coach, {{u"uid"_s, coach}, {u"role"_s, u"coach"_s}}},
          {u"teams/T1/members/"_s + player, {{u"uid"_s, player}, {u"role"_s, u"player"_s}}},
          {u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Owls"_s}}}});
    // The removed member was a player until the owner removed them.
    seed({{u"teams/T1/members/"_s + removed, {{u"uid"_s, removed}, {u"role"_s, u"player"_s}}}});
    // A commit of its own, after the one that stored the membership. The removed member's token
    // remains valid, so they are expected to get 403 for lacking a role, and not 401.
    ASSERT_TRUE(testing_support::runTask(m_server->database()->commit(
        {{platform::DocumentWrite::Kind::Delete, u"teams/T1/members/"_s + removed, {}, {}, std::nullopt}},
        platform::DocumentDatabase::Access{Caller::nobody(), true})));

    enum class Op { ReadGame, QueryMembers, WriteGame, CreateUploadLink, CreateTeamCode, PrivilegedWrite };
    const auto run = [this](Op op, const QString& token) {
        switch (op) {
        case Op::ReadGame:
            return getDocument(token, u"teams/T1/games/g1"_s).status;
        case Op::QueryMembers:
            return m_client
                ->post(u"/v1/query"_s, body({{u"query"_s, QJsonObject{{u"collection"_s, u"teams/T1/members"_s}}}}),
                       bearer(token))
                .status;
        case Op::WriteGame:
            // The identifier is built from the operation and the token. With one identifier for
            // both kinds of write, the owner's forbidden member write would count as a resend of
            // the game write and could come back with its 200.
            return commit(token, u"game-write-"_s + QString::number(qHash(token)),
                          {setWrite(u"teams/T1/games/g2"_s, {{u"opponent"_s, u"Crows"_s}})})
                .status;
        case Op::CreateUploadLink:
            return m_client
                ->post(u"/v1/functions/createTeamUploadLink"_s,
                       body({{u"data"_s, json::encodeMap({{u"teamId"_s, u"T1"_s}})}}), bearer(token))
                .status;
        case Op::CreateTeamCode:
            return m_client
                ->post(u"/v1/functions/createTeamCode"_s, body({{u"data"_s, json::encodeMap({{u"teamId"_s, u"T1"_s}})}}),
                       bearer(token))
                .status;
        case Op::PrivilegedWrite:
            // Members are the backend's to write: no caller adds one, not even the owner.
            return commit(token, u"member-write-"_s + QString::number(qHash(token)),
                          {setWrite(u"teams/T1/members/intruder"_s, {{u"uid"_s, u"intruder"_s}, {u"role"_s, u"coach"_s}})})
                .status;
        }
        // No operation listed in `ops` gets here. 0 is not an HTTP status, so an operation added
        // without a case would fail its expectation.
        return 0;
    };
    struct Actor {
        const char* name;
        QString token;
        // ReadGame, QueryMembers, WriteGame, CreateUploadLink, CreateTeamCode, PrivilegedWrite
        std::array<int, 6> expected;
    };
    // 401 and 403 are kept apart. A token that does not verify gets 401 everywhere, before any
    // rule is asked. Without a token the caller is nobody: the document rules answer 403, while
    // the two functions ask for a sign-in with 401.
    const Actor actors[] = {
        {"the owner", ownerToken, {200, 200, 200, 200, 200, 403}},
        {"a coach", coachToken, {200, 200, 200, 200, 403, 403}},
        {"a player", playerToken, {200, 200, 403, 403, 403, 403}},
        {"a removed member", removedToken, {403, 403, 403, 403, 403, 403}},
        {"an outsider", outsiderToken, {403, 403, 403, 403, 403, 403}},
        {"nobody (no token)", QString(), {403, 403, 403, 401, 401, 403}},
        {"an expired token", expiredToken, {401, 401, 401, 401, 401, 401}},
        {"an altered token", alteredToken, {401, 401, 401, 401, 401, 401}},
        {"a made-up token", u"owner"_s, {401, 401, 401, 401, 401, 401}},
    };
    // The position in this array selects the entry of each actor's `expected`, so the two must
    // keep the same order. A new operation needs a place here and a number in every row.
    const Op ops[] = {Op::ReadGame, Op::QueryMembers, Op::WriteGame, Op::CreateUploadLink, Op::CreateTeamCode,
                      Op::PrivilegedWrite};
    for (const Actor& actor : actors) {
        for (size_t i = 0; i < std::size(ops); ++i) {
            SCOPED_TRACE(std::string(actor.name) + ", operation " + std::to_string(i));
            // EXPECT lets the rest of the matrix run after a mismatch, and the trace gives the
            // actor and the operation's index: "a coach, operation 4" is CreateTeamCode.
            EXPECT_EQ(run(ops[i], actor.token), actor.expected.at(i));
        }
    }
    // What only the backend writes was not written.
    seed({});
    EXPECT_FALSE(getDocument(ownerToken, u"teams/T1/members/intruder"_s).json.value(u"exists"_s).toBool());
}

} // namespace
