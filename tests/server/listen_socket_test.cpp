// The team server's live listeners over one WebSocket per client (GET /v1/listen), served
// in-process over TLS on a database of the test program's PostgreSQL cluster, with Qt's QWebSocket
// as the client.

#include "server_test_support.h"

#include <platform/auth/access_token_verifier.h>
#include <platform/backend_error.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_json.h>
#include <platform/documents/query_planner.h>
#include <server/server_config.h>
#include <server/team_server.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <QtEndian>

#include <map>

using namespace Qt::StringLiterals;
using platform::Caller;
using server_testing::Reply;
namespace json = platform::document_json;

namespace {

using server_testing::body;
using server_testing::setWrite;

// Encoded with the shared codec, so the test does not spell out the wire form of a delete itself.
QJsonObject deleteWrite(const QString& path)
{
    platform::DocumentWrite write;
    write.kind = platform::DocumentWrite::Kind::Delete;
    write.path = path;
    return json::encodeWrite(write);
}

// With the seeded games this order puts g2 (Crows) before g1 (Owls), the reverse of path order, so
// a result sorted by path would not pass.
QJsonObject gamesByOpponent()
{
    return {{u"collection"_s, u"teams/T1/games"_s},
            {u"orders"_s, QJsonArray{QJsonObject{{u"field"_s, QJsonArray{u"opponent"_s}}, {u"direction"_s, u"asc"_s}}}}};
}

using server_testing::ListenClient;

// The sequence travels as a decimal string, because a JSON number read as a double is exact only
// up to 2^53. A message without one gives 0.
qint64 sequenceOf(const QJsonObject& snapshot)
{
    return snapshot.value(u"sequence"_s).toString().toLongLong();
}

// Keeps the array's order, so callers can check the order the server sent as well as the contents.
QStringList pathsOf(const QJsonArray& documents)
{
    QStringList paths;
    for (const QJsonValue& document : documents) {
        paths.append(document.toObject().value(u"path"_s).toString());
    }
    return paths;
}

// What a client holds of a query listener: the documents by path, rebuilt in the query's order
// with the shared planner after each snapshot.
class HeldResult {
public:
    // The query is decoded and planned once; orderedPaths() then uses that plan for each rebuild.
    explicit HeldResult(const QJsonObject& query) : m_plan(platform::QueryPlanner::plan(json::decodeQuery(query, u"query"_s))) {}

    // A full snapshot replaces what is held, and any other is a change on top of it, so snapshots
    // must be applied in the order they came. From {g1, g2}, a change that removes g2 and carries
    // g3 and g1 leaves {g1, g3}, with g1's new fields.
    void apply(const QJsonObject& snapshot)
    {
        if (snapshot.value(u"full"_s).toBool()) {
            m_documents.clear();
        }
        for (const QJsonValue& path : snapshot.value(u"removed"_s).toArray()) {
            m_documents.erase(path.toString());
        }
        for (const QJsonValue& document : snapshot.value(u"documents"_s).toArray()) {
            const platform::DocumentSnapshot decoded = json::decodeSnapshot(document, u"document"_s);
            // A changed document arrives whole under the path it already has, so it has to
            // overwrite the held one; a plain insert would keep the old fields.
            m_documents.insert_or_assign(decoded.path(), decoded);
        }
    }

    // Runs the planner's selection over the held documents, so the result can be compared with the
    // server's own answer to the same query.
    QStringList orderedPaths() const
    {
        QList<platform::QueryCandidate> candidates;
        for (const auto& [path, document] : m_documents) {
            platform::QueryCandidate candidate;
            candidate.path = path;
            candidate.fields = document.data();
            candidate.decoded = true;
            for (const QStringList& field : m_plan.fieldSegments) {
                // A field the document lacks still takes its place as nullopt; skipping it would
                // shift the later values out of line with the plan's fieldSegments.
                const QVariant value = document.get(platform::FieldPath(field));
                candidate.values.append(value.isValid() ? std::optional<QVariant>(value) : std::nullopt);
            }
            candidates.append(candidate);
        }
        QStringList paths;
        // The selection yields positions in candidates, already in the query's order, and not
        // paths.
        for (const qsizetype at : platform::QueryPlanner::select(m_plan, candidates)) {
            paths.append(candidates.at(at).path);
        }
        return paths;
    }

private:
    platform::QueryPlanner::Plan m_plan;
    // Sorted by path, which is not the query's order; only orderedPaths() gives that.
    std::map<QString, platform::DocumentSnapshot> m_documents;
};

// A client of /v1/listen on a bare TLS socket, which can stop reading (its buffer bounded to a few
// bytes, so that the kernel's buffers fill and the server's socket falls behind) and read again.
class SlowListenClient {
public:
    // Connects, asks for the WebSocket upgrade by hand and waits up to 20 seconds for the response
    // header. A failure does not throw: callers check isUpgraded() and isBounded() before they
    // rely on the client.
    explicit SlowListenClient(const QUrl& serverAddress)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The server presents the test certificate, which the system's authorities do not vouch
        // for; without it as an authority the TLS handshake would fail verification.
        tls.setCaCertificates({server_testing::testCertificate(nullptr).certificate});
        m_socket.setSslConfiguration(tls);
        m_socket.connectToHostEncrypted(serverAddress.host(), static_cast<quint16>(serverAddress.port()));
        // A fixed, small receive buffer: the kernel's autotuning could otherwise grow it to tens of
        // megabytes, enough for everything a test sends while the client reads nothing, so that
        // the server's socket would never fall behind.
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferBytes);
        // Reading the option back shows whether there was a socket to set it on: an invalid
        // variant converts to 0, which leaves the client marked as not bounded.
        m_bounded = m_socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() > 0;
        const QByteArray host = serverAddress.host().toLatin1() + ':' + QByteArray::number(serverAddress.port());
        // Written before the handshake is done: QSslSocket queues the bytes and sends them once
        // the connection is encrypted.
        m_socket.write("GET /v1/listen HTTP/1.1\r\nHost: " + host
                       + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        m_upgraded = testing_support::waitUntil(
            [this] {
                // The header may come in pieces, so bytes gather until the blank line that ends
                // it.
                m_input += m_socket.readAll();
                const qsizetype end = m_input.indexOf("\r\n\r\n");
                if (end < 0) {
                    return false;
                }
                m_status = m_input.left(end);
                // Only the header and its four-byte end are cut off. Whatever follows stays in
                // m_input, since it may already be the start of a WebSocket frame.
                m_input.remove(0, end + 4);
                return true;
            },
            20'000);
    }

    static constexpr int kReceiveBufferBytes = 64 * 1024;

    bool isUpgraded() const { return m_upgraded && m_status.startsWith("HTTP/1.1 101"); }
    // Whether the kernel's receive buffer is bounded to about kReceiveBufferBytes.
    bool isBounded() const { return m_bounded; }

    // Builds one unfragmented, masked text frame: 0x81 is the final bit with the text opcode, and
    // 0x80 in the second byte announces the mask that the protocol requires of clients. Lengths
    // below 126 fit into that byte; longer ones put 126 there and a 16-bit big-endian length after
    // it, so a payload must stay below 65,536 bytes. A payload of 300 bytes gives 0xFE, 0x01,
    // 0x2C.
    void send(const QJsonObject& message)
    {
        const QByteArray payload = body(message);
        QByteArray frame;
        frame.append(char(0x81));
        if (payload.size() < 126) {
            frame.append(char(0x80 | payload.size()));
        } else {
            frame.append(char(0x80 | 126));
            frame.append(char((payload.size() >> 8) & 0xff));
            frame.append(char(payload.size() & 0xff));
        }
        // The key is sent ahead of the payload and the server undoes the XOR with it, so a fixed
        // key serves as well as a random one here.
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i) {
            frame.append(char(payload.at(i) ^ mask[i % 4]));
        }
        m_socket.write(frame);
    }

    // Both halves are needed: the flag keeps readUntil() from draining the socket, and the 16-byte
    // limit keeps Qt from moving the kernel's data into its own buffer while the event loop runs.
    void stopReading() { m_reading = false; m_socket.setReadBufferSize(16); }
    // A read buffer size of 0 means no limit in Qt.
    void readAgain() { m_reading = true; m_socket.setReadBufferSize(0); }

    // Reads what has come (while reading) until `done` holds for the messages read so far.
    bool readUntil(const std::function<bool(const QList<QJsonObject>&)>& done, int timeoutMs = 60'000)
    {
        return testing_support::waitUntil(
            [&] {
                if (m_reading) {
                    m_input += m_socket.readAll();
                    takeFrames();
                }
                return done(m_messages);
            },
            timeoutMs);
    }
    QList<QJsonObject> take() { return std::exchange(m_messages, {}); }

private:
    // Takes every whole frame off the front of m_input. Nothing is removed until a frame is there
    // in full, so a frame cut off by the end of the input is parsed again from its first byte on
    // the next call.
    void takeFrames()
    {
        for (;;) {
            if (m_input.size() < 2) {
                return;
            }
            const auto* bytes = reinterpret_cast<const uchar*>(m_input.constData());
            const bool final = (bytes[0] & 0x80) != 0;
            // The low seven bits are the length itself up to 125; 126 and 127 say that a 16-bit or
            // a 64-bit big-endian length follows. Server frames carry no mask, so the payload
            // starts right after the length, at byte 2, 4 or 10.
            qint64 length = bytes[1] & 0x7f;
            qsizetype header = 2;
            if (length == 126) {
                // The extended length may not have arrived yet; reading it without this check
                // would run past the end of the input.
                if (m_input.size() < 4) {
                    return;
                }
                length = qFromBigEndian<quint16>(bytes + 2);
                header = 4;
            } else if (length == 127) {
                if (m_input.size() < 10) {
                    return;
                }
                length = static_cast<qint64>(qFromBigEndian<quint64>(bytes + 2));
                header = 10;
            }
            if (m_input.size() < header + length) {
                return;
            }
            // A message may be split over several frames: the parts gather here, and only the
            // frame with the final bit turns them into JSON.
            m_message += m_input.mid(header, length);
            m_input.remove(0, header + length);
            if (final) {
                // The exchange empties m_message, so the next message starts from nothing.
                m_messages.append(QJsonDocument::fromJson(std::exchange(m_message, {})).object());
            }
        }
    }

    QSslSocket m_socket;
    // Bytes received and not yet taken apart; may end in the middle of a frame.
    QByteArray m_input;
    // Payload of a message whose final frame has not come yet.
    QByteArray m_message;
    QByteArray m_status;
    QList<QJsonObject> m_messages;
    bool m_upgraded = false;
    bool m_bounded = false;
    bool m_reading = true;
};

// Counts by id alone, so an error that names the listener counts as well as a snapshot.
int countOf(const QList<QJsonObject>& messages, const QString& id)
{
    return static_cast<int>(std::count_if(messages.cbegin(), messages.cend(),
                                          [&id](const QJsonObject& m) { return m.value(u"id"_s) == id; }));
}

class ListenSocketTest : public server_testing::InProcessServerTest {
protected:
    // Starts the server with the fixture's defaults; a test that needs another bound or clock
    // calls startServer() again.
    void SetUp() override { startServer(u"https://127.0.0.1"_s); }

    // Owner and coach are members of T1 and the outsider is not, which the tests of the rules
    // depend on. A game's path order and its opponent order differ on purpose of the queries: g1
    // is Owls, g2 is Crows.
    void seedTeam()
    {
        seed({{u"teams/T1"_s, {{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Hawks"_s}}},
              {u"teams/T1/members/owner"_s, {{u"uid"_s, u"owner"_s}, {u"role"_s, u"owner"_s}}},
              {u"teams/T1/members/coach"_s, {{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}}},
              {u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Owls"_s}}},
              {u"teams/T1/games/g2"_s, {{u"opponent"_s, u"Crows"_s}}},
              {u"teams/T1/playlists/p1"_s, {{u"name"_s, u"Sweep"_s}}}});
    }

    // The counter gives each commit of a test its own clientId (client-1, client-2 and so on), so
    // that no two share one.
    Reply commit(const QString& token, const QJsonArray& writes)
    {
        return m_client->post(u"/v1/commit"_s,
                              body({{u"clientId"_s, QString(u"client-"_s + QString::number(++m_commits))}, {u"writes"_s, writes}}),
                              server_testing::bearer(token));
    }

    // The reference for the listeners: what the same query returns over plain HTTP at this moment.
    // A failed request is recorded and yields whatever paths the reply held, and the test goes on.
    QStringList queryOverHttp(const QString& token, const QJsonObject& query)
    {
        const Reply reply = m_client->post(u"/v1/query"_s, body({{u"query"_s, query}}), server_testing::bearer(token));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return pathsOf(reply.json.value(u"documents"_s).toArray());
    }

    int m_commits = 0;
};

// One owner's socket holds three listeners while a coach commits over HTTP. The first snapshots
// give the starting state; after the commit, each remaining listener must hear of its own changes
// only, and the held documents must equal a fresh query.
TEST_F(ListenSocketTest, AListenerGetsItsWholeResultFirstAndThenOnlyWhatChanged)
{
    ASSERT_TRUE(m_server);
    seedTeam();
    ListenClient watcher(m_server->address());
    ASSERT_TRUE(watcher.isOpen());
    ASSERT_TRUE(watcher.authenticate(u"token-owner"_s));
    watcher.listen(u"games"_s, gamesByOpponent());
    watcher.listen(u"g1"_s, u"teams/T1/games/g1"_s);
    watcher.listen(u"p1"_s, u"teams/T1/playlists/p1"_s);

    HeldResult games(gamesByOpponent());
    const std::optional<QJsonObject> first = watcher.nextFor(u"games"_s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->value(u"full"_s).toBool());
    EXPECT_EQ(pathsOf(first->value(u"documents"_s).toArray()), (QStringList{u"teams/T1/games/g2"_s, u"teams/T1/games/g1"_s}));
    games.apply(*first);
    const std::optional<QJsonObject> firstG1 = watcher.nextFor(u"g1"_s);
    ASSERT_TRUE(firstG1);
    EXPECT_EQ(json::decodeSnapshot(firstG1->value(u"documents"_s).toArray().at(0), u"d"_s).data().value(u"opponent"_s),
              u"Owls"_s);
    // The first snapshot of p1 is consumed before the listener is taken off, so any p1 message
    // still pending at the end would be one that should not have come.
    ASSERT_TRUE(watcher.nextFor(u"p1"_s));
    watcher.send({{u"type"_s, u"unlisten"_s}, {u"id"_s, u"p1"_s}});

    // A coach on another connection changes g1, adds g3, deletes g2 and renames the play.
    ListenClient coach(m_server->address());
    ASSERT_TRUE(coach.authenticate(u"token-coach"_s));
    // All four writes go in one commit, so the two listeners that hear of it must report the same
    // sequence, as checked below.
    const Reply written = commit(u"token-coach"_s, {setWrite(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Ravens"_s}}),
                                                     setWrite(u"teams/T1/games/g3"_s, {{u"opponent"_s, u"Bears"_s}}),
                                                     deleteWrite(u"teams/T1/games/g2"_s),
                                                     setWrite(u"teams/T1/playlists/p1"_s, {{u"name"_s, u"Dive"_s}})});
    ASSERT_EQ(written.status, 200) << written.body.toStdString();

    const std::optional<QJsonObject> delta = watcher.nextFor(u"games"_s);
    ASSERT_TRUE(delta);
    EXPECT_FALSE(delta->value(u"full"_s).toBool());
    EXPECT_GT(sequenceOf(*delta), sequenceOf(*first));
    // Bears sorts before Ravens, so the new g3 precedes the changed g1. The deleted g2 appears
    // only as a path under "removed".
    EXPECT_EQ(pathsOf(delta->value(u"documents"_s).toArray()), (QStringList{u"teams/T1/games/g3"_s, u"teams/T1/games/g1"_s}));
    EXPECT_EQ(delta->value(u"removed"_s).toArray(), QJsonArray{u"teams/T1/games/g2"_s});
    games.apply(*delta);
    EXPECT_EQ(games.orderedPaths(), queryOverHttp(u"token-owner"_s, gamesByOpponent()));

    const std::optional<QJsonObject> g1 = watcher.nextFor(u"g1"_s);
    ASSERT_TRUE(g1);
    EXPECT_EQ(sequenceOf(*g1), sequenceOf(*delta));
    EXPECT_EQ(json::decodeSnapshot(g1->value(u"documents"_s).toArray().at(0), u"d"_s).data().value(u"opponent"_s),
              u"Ravens"_s);
    // The listener taken off hears nothing, and the writer's own socket nothing it did not ask for.
    testing_support::runUntilIdle();
    for (const QJsonObject& message : watcher.pending()) {
        ADD_FAILURE() << "unexpected: " << body(message).toStdString();
    }
    EXPECT_TRUE(coach.pending().isEmpty());
}

TEST_F(ListenSocketTest, TheRulesJudgeEveryListenerForTheTokensAccount)
{
    ASSERT_TRUE(m_server);
    seedTeam();
    ListenClient outsider(m_server->address());
    ASSERT_TRUE(outsider.authenticate(u"token-outsider"_s));
    outsider.listen(u"game"_s, u"teams/T1/games/g1"_s);
    outsider.listen(u"games"_s, gamesByOpponent());
    // Both kinds of target, a single document and a query, must be refused on their own ids, with
    // the socket left open.
    for (const QString& id : {u"game"_s, u"games"_s}) {
        const std::optional<QJsonObject> refused = outsider.nextFor(id, u"error"_s);
        ASSERT_TRUE(refused) << id.toStdString();
        EXPECT_EQ(refused->value(u"code"_s), u"permission-denied"_s);
    }
    // The socket goes on serving what the account may read.
    seed({{u"users/outsider"_s, {{u"name"_s, u"Otto"_s}}}});
    outsider.listen(u"self"_s, u"users/outsider"_s);
    const std::optional<QJsonObject> own = outsider.nextFor(u"self"_s);
    ASSERT_TRUE(own);
    EXPECT_EQ(pathsOf(own->value(u"documents"_s).toArray()), QStringList{u"users/outsider"_s});
    // A member's listener that the rules stop allowing ends with the refusal.
    ListenClient coach(m_server->address());
    ASSERT_TRUE(coach.authenticate(u"token-coach"_s));
    coach.listen(u"game"_s, u"teams/T1/games/g1"_s);
    ASSERT_TRUE(coach.nextFor(u"game"_s));
    // The delete goes to the database directly and not through an HTTP commit. It touches the
    // coach's membership and not g1, so the listener on g1 can end only because the rules are
    // judged again.
    ASSERT_TRUE(testing_support::runTask(m_server->database()->commit(
        {{platform::DocumentWrite::Kind::Delete, u"teams/T1/members/coach"_s, {}, {}, std::nullopt}},
        platform::DocumentDatabase::Access{Caller::nobody(), true})));
    const std::optional<QJsonObject> ended = coach.nextFor(u"game"_s, u"error"_s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value(u"code"_s), u"permission-denied"_s);
}

TEST_F(ListenSocketTest, BadMessagesAreRefusedNamingTheFieldAndTheSocketGoesOn)
{
    ASSERT_TRUE(m_server);
    seedTeam();
    ListenClient client(m_server->address());
    ASSERT_TRUE(client.authenticate(u"token-owner"_s));
    // Well-formed JSON of just over 70,000 characters, so it is its size that gets it refused,
    // with "message" as the field.
    const QString oversize = u"{\"type\":\"listen\",\"id\":\"x\",\"target\":\""_s + QString(70'000, u'a') + u"\"}"_s;
    const struct {
        QString text;
        QString field;
        QString code;
    } cases[] = {
        {u"{not json"_s, u"message"_s, u"invalid-argument"_s},
        {u"[1, 2]"_s, u"message"_s, u"invalid-argument"_s},
        {oversize, u"message"_s, u"invalid-argument"_s},
        {u"{\"type\":\"shout\"}"_s, u"type"_s, u"invalid-argument"_s},
        {u"{\"type\":\"listen\",\"target\":\"teams/T1/games/g1\"}"_s, u"id"_s, u"invalid-argument"_s},
        {u"{\"type\":\"listen\",\"id\":\"a\",\"target\":7}"_s, u"target"_s, u"invalid-argument"_s},
        {u"{\"type\":\"listen\",\"id\":\"a\",\"target\":{\"collection\":\"teams/T1/games\",\"filters\":[{\"field\":[\"opponent\"],\"op\":\"==\",\"value\":{\"integr\":\"1\"}}]}}"_s,
         u"target.filters[0].value"_s, u"invalid-argument"_s},
        {u"{\"type\":\"listen\",\"id\":\"a\",\"target\":\"teams/T1/games/g1\",\"resumeAfter\":\"-4\"}"_s,
         u"resumeAfter"_s, u"invalid-argument"_s},
    };
    // All cases share one socket, so each answer also shows that the refusal before it did not end
    // the connection.
    for (const auto& bad : cases) {
        client.sendText(bad.text);
        // Matched by type and not by id, since several of these messages have no id that an answer
        // could name.
        const std::optional<QJsonObject> refused =
            client.next([](const QJsonObject& m) { return m.value(u"type"_s) == u"error"_s; });
        ASSERT_TRUE(refused) << bad.text.left(80).toStdString();
        EXPECT_EQ(refused->value(u"code"_s), bad.code) << bad.text.left(80).toStdString();
        EXPECT_EQ(refused->value(u"details"_s).toObject().value(u"field"_s), bad.field)
            << bad.text.left(80).toStdString() << " → " << body(*refused).toStdString();
    }
    EXPECT_TRUE(client.isOpen());

    // Listeners per socket are bounded; a name is one listener's.
    for (int i = 0; i < 100; ++i) {
        client.listen(u"l"_s + QString::number(i), u"teams/T1/games/g1"_s);
    }
    // The socket already holds its full hundred here, and yet the answer is already-exists: a name
    // in use is reported ahead of the bound.
    client.listen(u"l0"_s, u"teams/T1/games/g2"_s);
    const std::optional<QJsonObject> taken = client.nextFor(u"l0"_s, u"error"_s);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->value(u"code"_s), u"already-exists"_s);
    // A new name makes this the 101st listener, which is refused for the bound.
    client.listen(u"one-too-many"_s, u"teams/T1/games/g2"_s);
    const std::optional<QJsonObject> bounded = client.nextFor(u"one-too-many"_s, u"error"_s);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->value(u"code"_s), u"resource-exhausted"_s);
    EXPECT_EQ(bounded->value(u"details"_s).toObject().value(u"field"_s), u"listeners"_s);
    ASSERT_TRUE(client.nextFor(u"l99"_s));
    EXPECT_TRUE(client.isOpen());
}

TEST_F(ListenSocketTest, SocketsBeyondTheBoundAreClosedNamingIt)
{
    // Set before the server is started again, since the one from SetUp is already running with the
    // earlier bound.
    m_maxListenSockets = 2;
    startServer(u"https://127.0.0.1"_s);
    ASSERT_TRUE(m_server);
    ListenClient first(m_server->address());
    ListenClient second(m_server->address());
    ASSERT_TRUE(first.authenticate(u"token-owner"_s));
    ASSERT_TRUE(second.authenticate(u"token-coach"_s));
    ListenClient third(m_server->address());
    // The third socket sends nothing: being one over the bound of 2 is enough to have it closed.
    ASSERT_TRUE(third.waitUntilClosed());
    EXPECT_EQ(third.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(third.closeReason(), u"Too many sockets: try again later"_s);
    // A socket that goes makes room for another.
    first.drop();
    // The server learns of the drop only some time later. Without waiting until just the second
    // socket is counted, the fourth could still be turned away.
    ASSERT_TRUE(testing_support::waitUntil([this] { return m_server->listenSocketCount() == 1; }));
    ListenClient fourth(m_server->address());
    EXPECT_TRUE(fourth.authenticate(u"token-owner"_s));
}

// The server's own sessions: a socket holds only while its token does.
TEST_F(ListenSocketTest, ASocketClosesOnATokenThatDoesNotHoldOrOnItsSessionsEnd)
{
    // The server takes its time from this clock, so a token's expiry can be brought about without
    // waiting for it.
    platform::FakeClock clock(QDateTime::currentDateTimeUtc());
    startServer(u"https://127.0.0.1"_s, &clock);
    ASSERT_TRUE(m_server);
    const Reply signedUp = m_client->post(
        u"/v1/auth/signUp"_s, body({{u"email"_s, u"coach@example.com"_s}, {u"password"_s, u"Zebra-Quartz-9051"_s}}));
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    const QString token = signedUp.json.value(u"accessToken"_s).toString();
    QString altered = token;
    // Half the position of the first dot lies inside the token's first segment: with the dot at
    // 36, character 18 is changed. The swap between A and B makes sure that the character really
    // differs, while the length stays the same.
    const qsizetype at = altered.indexOf(u'.') / 2;
    altered[at] = altered[at] == u'A' ? u'B' : u'A';

    enum class Opening { AlteredToken, ListenBeforeToken, AlteredRenewal };
    // Three ways to fail on a fresh socket: a bad token first, a listener before any token, and a
    // bad token after a good one. The last shows that an earlier good token does not carry the
    // socket past a failed renewal.
    for (const Opening opening : {Opening::AlteredToken, Opening::ListenBeforeToken, Opening::AlteredRenewal}) {
        ListenClient client(m_server->address());
        ASSERT_TRUE(client.isOpen());
        switch (opening) {
        case Opening::AlteredToken:
            client.send({{u"type"_s, u"token"_s}, {u"token"_s, altered}});
            break;
        case Opening::ListenBeforeToken:
            client.listen(u"a"_s, u"users/x"_s);
            break;
        case Opening::AlteredRenewal:
            ASSERT_TRUE(client.authenticate(token));
            client.send({{u"type"_s, u"token"_s}, {u"token"_s, altered}});
            break;
        }
        ASSERT_TRUE(client.waitUntilClosed()) << static_cast<int>(opening);
        EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated) << static_cast<int>(opening);
        // The reason has to come ahead of the close, so by now it must be here already, hence the
        // wait of 0.
        const std::optional<QJsonObject> why = client.next([](const QJsonObject& m) { return m.value(u"type"_s) == u"error"_s; }, 0);
        ASSERT_TRUE(why) << static_cast<int>(opening);
        EXPECT_EQ(why->value(u"code"_s), u"unauthenticated"_s);
    }

    // Signing out ends the session, and with it the socket that holds its token.
    ListenClient client(m_server->address());
    ASSERT_TRUE(client.authenticate(token));
    // Sent over HTTP on another connection: the server itself has to find the open socket that
    // belongs to the ended session.
    const Reply signedOut = m_client->post(u"/v1/auth/signOut"_s, {}, server_testing::bearer(token));
    ASSERT_EQ(signedOut.status, 200) << signedOut.body.toStdString();
    ASSERT_TRUE(client.waitUntilClosed());
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    // An expired token closes the socket too, unless the client renews it in time.
    const Reply signedIn = m_client->post(
        u"/v1/auth/signIn"_s, body({{u"email"_s, u"coach@example.com"_s}, {u"password"_s, u"Zebra-Quartz-9051"_s}}));
    ListenClient expiring(m_server->address());
    ASSERT_TRUE(expiring.authenticate(signedIn.json.value(u"accessToken"_s).toString()));
    // Eleven minutes, 660,000 ms, pass at once on the fake clock, which takes the token past its
    // expiry; the client sends no renewal.
    clock.advanceMs(11 * 60 * 1000);
    ASSERT_TRUE(expiring.waitUntilClosed());
    const std::optional<QJsonObject> expired = expiring.next([](const QJsonObject& m) { return m.value(u"type"_s) == u"error"_s; }, 0);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->value(u"message"_s), u"The access token has expired"_s);
}

// A client that comes back names each listener's last sequence: it hears once, with the latest, from
// the listeners a change since can affect, and nothing from the others; from a sequence older than
// the change log, every listener gets its current result.
TEST_F(ListenSocketTest, AResumedListenerHearsOnlyOfChangesThatCanAffectIt)
{
    ASSERT_TRUE(m_server);
    seedTeam();
    const QList<std::pair<QString, QJsonValue>> targets = {
        {u"g1"_s, u"teams/T1/games/g1"_s},
        {u"g2"_s, u"teams/T1/games/g2"_s},
        {u"games"_s, gamesByOpponent()},
        {u"plays"_s, QJsonObject{{u"collection"_s, u"teams/T1/playlists"_s}}},
    };
    // Listener id to the sequence of its first snapshot, the point it later resumes from.
    QHash<QString, qint64> last;
    {
        ListenClient client(m_server->address());
        ASSERT_TRUE(client.authenticate(u"token-owner"_s));
        for (const auto& [id, target] : targets) {
            client.listen(id, target);
        }
        // Every first snapshot is awaited before the drop, so each listener has a real sequence to
        // come back with.
        for (const auto& [id, target] : targets) {
            const std::optional<QJsonObject> first = client.nextFor(id);
            ASSERT_TRUE(first) << id.toStdString();
            last.insert(id, sequenceOf(*first));
        }
        client.drop();
    }
    // Three commits while away: g1 twice, then a new game.
    const QList<QJsonObject> whileAway = {setWrite(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Lions"_s}}),
                                     setWrite(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Wolves"_s}}),
                                     setWrite(u"teams/T1/games/g4"_s, {{u"opponent"_s, u"Eagles"_s}})};
    // Committed one by one, so that g1 passes through Lions before Wolves and the log holds two
    // changes of it.
    for (const QJsonObject& write : whileAway) {
        const Reply written = commit(u"token-owner"_s, {write});
        ASSERT_EQ(written.status, 200) << written.body.toStdString();
    }

    // Every resumed listener's answer comes before a listener's started after them.
    const auto resume = [&](ListenClient& client, const QHash<QString, qint64>& from) {
        EXPECT_TRUE(client.authenticate(u"token-owner"_s));
        for (const auto& [id, target] : targets) {
            client.listen(id, target, from.value(id));
        }
        // The probe names no sequence, so it gets a first snapshot whatever has changed. Once that
        // is here, the resumed listeners' answers are too, and a listener missing from pending()
        // was really sent nothing.
        client.listen(u"probe"_s, u"teams/T1/playlists/p1"_s);
        EXPECT_TRUE(client.nextFor(u"probe"_s));
    };
    ListenClient back(m_server->address());
    resume(back, last);
    QHash<QString, QList<QJsonObject>> heard;
    for (const QJsonObject& message : back.pending()) {
        heard[message.value(u"id"_s).toString()].append(message);
    }
    // Two of the four are affected: g1 by its two changes, and the games query by g1 and the new
    // g4. Neither g2 nor the playlists changed.
    EXPECT_EQ(heard.keys().size(), 2) << QStringList(heard.keys()).join(u',').toStdString();
    // Two changes of g1 give one message, with the later value, Wolves; Lions is never heard.
    ASSERT_EQ(heard.value(u"g1"_s).size(), 1);
    const QJsonObject g1 = heard.value(u"g1"_s).at(0);
    EXPECT_TRUE(g1.value(u"full"_s).toBool());
    EXPECT_EQ(json::decodeSnapshot(g1.value(u"documents"_s).toArray().at(0), u"d"_s).data().value(u"opponent"_s),
              u"Wolves"_s);
    ASSERT_EQ(heard.value(u"games"_s).size(), 1);
    // Starts from an empty result, so the single message must carry every game and not just the
    // changed ones.
    HeldResult games(gamesByOpponent());
    games.apply(heard.value(u"games"_s).at(0));
    EXPECT_EQ(games.orderedPaths(), queryOverHttp(u"token-owner"_s, gamesByOpponent()));
    EXPECT_GT(sequenceOf(g1), last.value(u"g1"_s));
    back.drop();

    // The change log no longer reaches back to those sequences: every listener hears.
    QString error;
    // Marks everything up to the present sequence as pruned and empties the log. Three commits
    // came after the saved sequences, so all of those now lie before the log's reach.
    ASSERT_TRUE(server_testing::executeSql(
        m_database.name, u"UPDATE commit_counter SET pruned_through = sequence WHERE id = 1; DELETE FROM changes"_s,
        &error))
        << error.toStdString();
    ListenClient late(m_server->address());
    resume(late, last);
    QSet<QString> answered;
    for (const QJsonObject& message : late.pending()) {
        EXPECT_TRUE(message.value(u"full"_s).toBool()) << body(message).toStdString();
        answered.insert(message.value(u"id"_s).toString());
    }
    // Includes g2 and the plays, which did not change: without the log the server cannot tell, so
    // it answers them with their full result.
    EXPECT_EQ(answered, (QSet<QString>{u"g1"_s, u"g2"_s, u"games"_s, u"plays"_s}));
}

// A socket that falls behind is sent each listener's latest result once it takes its backlog, as
// one change from the last snapshot it was sent.
TEST_F(ListenSocketTest, ASocketThatFallsBehindGetsEachListenersLatestOnly)
{
    ASSERT_TRUE(m_server);
    seedTeam();
    SlowListenClient slow(m_server->address());
    ASSERT_TRUE(slow.isUpgraded());
    // On an unbounded receive buffer the server might never fall behind, and the checks below
    // would say nothing about a backlog.
    ASSERT_TRUE(slow.isBounded());
    slow.send({{u"type"_s, u"token"_s}, {u"token"_s, u"token-owner"_s}});
    slow.send({{u"type"_s, u"listen"_s}, {u"id"_s, u"games"_s}, {u"target"_s, gamesByOpponent()}});
    slow.send({{u"type"_s, u"listen"_s}, {u"id"_s, u"g2"_s}, {u"target"_s, u"teams/T1/games/g2"_s}});
    ASSERT_TRUE(slow.readUntil([](const QList<QJsonObject>& m) { return countOf(m, u"games"_s) == 1 && countOf(m, u"g2"_s) == 1; }));
    HeldResult games(gamesByOpponent());
    // The first snapshots become the starting state in games, and take() clears them, so later
    // counts cover only what came after the pause.
    for (const QJsonObject& message : slow.take()) {
        if (message.value(u"id"_s) == u"games"_s) {
            games.apply(message);
        }
    }

    // Far more than the socket's and the kernel's buffers hold while the client reads nothing.
    slow.stopReading();
    // 614,400 characters for each game; thirty of them come to more than 18 million.
    const QString filler(600 * 1024, u'x');
    constexpr int kLargeGames = 30;
    // Generous: the backlog is megabytes of TLS that this thread both sends and reads.
    constexpr int kBacklogWaitMs = 180'000;
    for (int i = 0; i < kLargeGames; ++i) {
        const Reply written =
            commit(u"token-owner"_s, {setWrite(u"teams/T1/games/large"_s + QString::number(i),
                                               {{u"opponent"_s, QString(u"Team "_s + QString::number(i))}, {u"notes"_s, filler}})});
        ASSERT_EQ(written.status, 200) << written.body.toStdString();
    }
    // Three commits to g2 during the pause; only the last, Finches, may reach its listener.
    for (const QString& opponent : {u"Larks"_s, u"Jays"_s, u"Finches"_s}) {
        ASSERT_EQ(commit(u"token-owner"_s, {setWrite(u"teams/T1/games/g2"_s, {{u"opponent"_s, opponent}})}).status, 200);
    }

    const QStringList stored = queryOverHttp(u"token-owner"_s, gamesByOpponent());
    // The seeded g1 and g2 and the thirty large games, 32 in all, so the query returns everything
    // without cutting any off.
    ASSERT_EQ(stored.size(), 2 + kLargeGames);

    slow.readAgain();
    // Compares the encoded value, where a string is wrapped as {"string": ...}. A message without
    // documents yields an undefined value there and does not match.
    const auto isLatestG2 = [](const QJsonObject& m) {
        return m.value(u"id"_s) == u"g2"_s
               && m.value(u"documents"_s).toArray().at(0).toObject().value(u"data"_s).toObject().value(u"opponent"_s)
                      == QJsonObject{{u"string"_s, u"Finches"_s}};
    };
    // The games the client holds once it has applied `messages`.
    const auto heldGames = [&games](const QList<QJsonObject>& messages) {
        // Works on a copy, so each poll can apply the whole list from the starting state again and
        // leave games as it was.
        HeldResult held = games;
        for (const QJsonObject& message : messages) {
            if (message.value(u"id"_s) == u"games"_s) {
                held.apply(message);
            }
        }
        return held.orderedPaths();
    };
    // Number of messages at the last full comparison. Polls that bring nothing new stop at this
    // check and do not decode megabytes of documents again.
    qsizetype looked = 0;
    ASSERT_TRUE(slow.readUntil([&](const QList<QJsonObject>& m) {
        if (m.size() == looked || !std::any_of(m.cbegin(), m.cend(), isLatestG2)) {
            return false;
        }
        looked = m.size();
        return heldGames(m) == stored;
    }, kBacklogWaitMs)) << "the listeners' latest results did not all arrive";
    // Nothing more was held for the listeners: a message the server refuses now is answered right
    // after whatever it still had to send, which ends what the backlog brought.
    slow.send({{u"type"_s, u"marker"_s}});
    ASSERT_TRUE(slow.readUntil([](const QList<QJsonObject>& m) {
        return std::any_of(m.cbegin(), m.cend(), [](const QJsonObject& message) {
            return message.value(u"type"_s) == u"error"_s && !message.contains(u"id"_s);
        });
    }, kBacklogWaitMs));
    QList<QJsonObject> heard = slow.take();
    // Drops the marker's answer from the end, so that only what the backlog brought is left. An
    // error anywhere before it stays and fails the type check below.
    while (!heard.isEmpty() && heard.last().value(u"type"_s) == u"error"_s) {
        heard.removeLast();
    }
    // Exactly one message for three commits: Larks and Jays were overtaken before the socket could
    // take them.
    EXPECT_EQ(countOf(heard, u"g2"_s), 1);
    EXPECT_TRUE(std::any_of(heard.cbegin(), heard.cend(), isLatestG2));
    // 30 large games and 3 changes of g2 are 33 commits that each alter this query; one snapshot
    // per commit would reach 33, so fewer proves that some were merged.
    EXPECT_LT(countOf(heard, u"games"_s), kLargeGames + 3);
    for (const QJsonObject& message : heard) {
        EXPECT_EQ(message.value(u"type"_s), u"snapshot"_s) << body(message).toStdString();
        if (message.value(u"id"_s) == u"games"_s) {
            // Merged or not, what comes is a change from the last snapshot sent and never a fresh
            // full result.
            EXPECT_FALSE(message.value(u"full"_s).toBool());
        }
    }
    // The changes, applied in order to the state from before the pause, must give what the server
    // stores: merging may lose no document.
    EXPECT_EQ(heldGames(heard), stored);
}

} // namespace
