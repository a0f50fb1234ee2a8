/*
 * Keeps a steady load of commits and reads on a server from several clients, then checks the
 * stored documents against what was answered. Each client runs a chain driven by the event loop:
 * next() picks a commit or a read, the finished handler records the answer, and answered() calls
 * next() again, at once or after a short pause. The commits sent, acknowledged and in doubt are
 * kept by client id in maps shared by all clients. The checks at the end read those maps, so they
 * belong after stop(), once isIdle() is true.
 */
#include "commit_load.h"

#include "server_test_support.h"

#include <platform/documents/document_json.h>
#include <platform/documents/document_write.h>

#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace server_testing {

namespace {

// After an answer that is not a success, so that a client does not spin while the server or its
// database is away.
constexpr int kPauseAfterFailureMs = 20;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Each client has its own network manager, so clients do not share connections. The flag
// committing keeps its value after the answer has come, so it means something only while inFlight
// is set.
struct CommitLoad::Client {
    QNetworkAccessManager network;
    qint64 nextNumber = 1;
    bool commitNext = true;
    bool inFlight = false;
    bool committing = false;
    QString lastAckedPath;
    int acked = 0;
    int unavailable = 0;
    int ackedAtMark = 0;
    int unavailableAtMark = 0;
};

CommitLoad::CommitLoad(QUrl base, QString uid, QString token, int clients)
    : m_base(std::move(base)), m_uid(std::move(uid)), m_token(std::move(token))
{
    for (int i = 0; i < clients; ++i) {
        m_clients.push_back(std::make_unique<Client>());
    }
}

// Defined here because destroying the unique_ptr elements needs the complete Client type, which
// the header only declares.
CommitLoad::~CommitLoad() = default;

// Sends a request for each client without looking at inFlight. Calling it while a chain is still
// running or pausing would give that client a second chain, which the single inFlight flag cannot
// represent.
void CommitLoad::start()
{
    m_running = true;
    for (int i = 0; i < clientCount(); ++i) {
        next(i);
    }
}

void CommitLoad::stop()
{
    m_running = false;
}

// Also true while clients wait out the pause after a failure, so it means the load is over only
// once stop() has been called.
bool CommitLoad::isIdle() const
{
    for (const auto& client : m_clients) {
        if (client->inFlight) {
            return false;
        }
    }
    return true;
}

int CommitLoad::commitsInFlight() const
{
    int committing = 0;
    for (const auto& client : m_clients) {
        committing += client->inFlight && client->committing ? 1 : 0;
    }
    return committing;
}

int CommitLoad::ackedSinceMark(int client) const
{
    return m_clients.at(client)->acked - m_clients.at(client)->ackedAtMark;
}

int CommitLoad::unavailableSinceMark(int client) const
{
    return m_clients.at(client)->unavailable - m_clients.at(client)->unavailableAtMark;
}

int CommitLoad::unavailableReadsSinceMark() const
{
    return m_unavailableReads;
}

// The per-client totals are never reset: the mark stores a copy to subtract. With 7 acknowledged
// at the mark and 10 now, ackedSinceMark() gives 3. The count of unavailable reads has no such
// copy and restarts from zero.
void CommitLoad::mark()
{
    for (const auto& client : m_clients) {
        client->ackedAtMark = client->acked;
        client->unavailableAtMark = client->unavailable;
    }
    m_unavailableReads = 0;
}

// Each id in m_inDoubt was put in m_sent before its request went out, so the lookup finds it. The
// order follows the set and is unspecified.
QList<CommitLoad::Batch> CommitLoad::inDoubt() const
{
    QList<Batch> out;
    for (const QString& clientId : m_inDoubt) {
        out.append(m_sent.value(clientId));
    }
    return out;
}

// Depends only on the uid, the client and the number. Client 2's commit 7 is "load-2-7" and writes
// the notes "c2-7-a" and "c2-7-b".
CommitLoad::Batch CommitLoad::batchOf(int client, qint64 number) const
{
    const QString name = u"c%1-%2"_s.arg(client).arg(number);
    const QString notes = u"users/%1/notes/"_s.arg(m_uid);
    return Batch{u"load-%1-%2"_s.arg(client).arg(number), notes + name + u"-a"_s, notes + name + u"-b"_s, number};
}

QJsonArray CommitLoad::writesOf(const Batch& batch)
{
    QJsonArray writes;
    for (const QString& path : {batch.firstPath, batch.secondPath}) {
        platform::DocumentWrite write;
        write.kind = platform::DocumentWrite::Kind::Set;
        write.path = path;
        write.data = QVariantMap{{u"n"_s, batch.number}};
        writes.append(platform::document_json::encodeWrite(write));
    }
    return writes;
}

void CommitLoad::next(int client)
{
    if (!m_running) {
        return;
    }
    Client& state = *m_clients.at(client);
    // Commits and reads take turns, but until a first commit is acknowledged there is nothing to
    // read, so the client commits again. If a later commit fails, the read that follows uses the
    // path acknowledged before it.
    const bool commit = state.commitNext || state.lastAckedPath.isEmpty();
    state.commitNext = !commit;
    state.committing = commit;
    if (commit) {
        sendCommit(client);
    } else {
        sendRead(client);
    }
}

void CommitLoad::sendCommit(int client)
{
    Client& state = *m_clients.at(client);
    const Batch batch = batchOf(client, state.nextNumber++);
    // Recorded before sending, so that problemsIn() can find a torn commit even when no answer
    // ever comes.
    m_sent.insert(batch.clientId, batch);
    QNetworkRequest request(QUrl(m_base.toString() + u"/v1/commit"_s));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default certificate authorities, so only the test certificate is accepted as
    // the root.
    tls.setCaCertificates({testCertificate(nullptr).certificate});
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    request.setTransferTimeout(kRequestTimeoutMs);
    state.inFlight = true;
    QNetworkReply* reply = state.network.post(
        request, compact({{u"clientId"_s, batch.clientId}, {u"writes"_s, writesOf(batch)}}));
    connect(reply, &QNetworkReply::finished, this, [this, client, reply, batch] {
        reply->deleteLater();
        // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
        // Status 0 therefore means that no response status was received.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        if (status == 200) {
            // The time travels as a string and is parsed to 64 bits, so no digits are lost to a
            // JSON double.
            m_acknowledged.insert(batch.clientId,
                                  QJsonDocument::fromJson(body).object().value(u"commitTime"_s).toString().toLongLong());
            m_clients.at(client)->lastAckedPath = batch.firstPath;
        } else if (status == 503 || status == 0) {
            m_inDoubt.insert(batch.clientId);
        }
        // error() is also set for HTTP errors such as 503, so the status must be 0 as well for
        // this to count as a failed connection.
        answered(client, true, status, body, reply->error() != QNetworkReply::NoError && status == 0);
    });
}

void CommitLoad::sendRead(int client)
{
    Client& state = *m_clients.at(client);
    QNetworkRequest request(
        QUrl(m_base.toString() + u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(state.lastAckedPath))));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({testCertificate(nullptr).certificate});
    request.setSslConfiguration(tls);
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    request.setTransferTimeout(kRequestTimeoutMs);
    state.inFlight = true;
    QNetworkReply* reply = state.network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, client, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // The read is sent only after the commit's 200 has arrived, so the document must already
        // be visible.
        if (status == 200 && !QJsonDocument::fromJson(body).object().value(u"exists"_s).toBool()) {
            m_failures.append(u"an acknowledged commit's document was not found: "_s + QString::fromUtf8(body));
        }
        answered(client, false, status, body, reply->error() != QNetworkReply::NoError && status == 0);
    });
}

void CommitLoad::answered(int client, bool commit, int status, const QByteArray& body, bool networkError)
{
    Client& state = *m_clients.at(client);
    // Cleared before next() runs, which sets it again if it sends another request.
    state.inFlight = false;
    const char* what = commit ? "a commit" : "a read";
    bool pause = false;
    if (status == 200) {
        state.acked += commit ? 1 : 0;
    } else if (status == 503) {
        const QString code = QJsonDocument::fromJson(body).object().value(u"code"_s).toString();
        if (code != u"unavailable"_s) {
            m_failures.append(u"%1 answered 503 with code \"%2\": %3"_s.arg(QString::fromLatin1(what), code,
                                                                           QString::fromUtf8(body)));
        }
        ++state.unavailable;
        m_unavailableReads += commit ? 0 : 1;
        pause = true;
    } else if (networkError) {
        ++m_connectionFailures;
        pause = true;
    } else {
        // The body is filled in last, so that a "%1" inside it is not taken for a placeholder.
        m_failures.append(u"%1 answered %2: %3"_s.arg(QString::fromLatin1(what)).arg(status).arg(QString::fromUtf8(body)));
        pause = true;
    }
    if (pause) {
        // If stop() is called during the pause, next() finds m_running false and the chain ends
        // there.
        QTimer::singleShot(kPauseAfterFailureMs, this, [this, client] { next(client); });
    } else {
        next(client);
    }
}

// The array must hold all the caller's notes, read after the last commit was answered; otherwise
// an acknowledged commit looks missing. A commit never acknowledged may be wholly there or wholly
// absent, but not half there. An acknowledged commit with one document gone is reported twice, as
// torn and as missing.
QStringList CommitLoad::problemsIn(const QJsonArray& documents) const
{
    QHash<QString, qint64> updated;
    for (const QJsonValue& document : documents) {
        const QJsonObject object = document.toObject();
        updated.insert(object.value(u"path"_s).toString(), object.value(u"updateTime"_s).toString().toLongLong());
    }
    QStringList problems;
    for (const Batch& batch : m_sent) {
        const bool first = updated.contains(batch.firstPath);
        const bool second = updated.contains(batch.secondPath);
        if (first != second) {
            problems.append(u"commit %1 is torn: %2 %3, %4 %5"_s.arg(batch.clientId, batch.firstPath,
                                                                       first ? u"there"_s : u"missing"_s,
                                                                       batch.secondPath,
                                                                       second ? u"there"_s : u"missing"_s));
        }
        const auto acknowledged = m_acknowledged.constFind(batch.clientId);
        if (acknowledged == m_acknowledged.cend()) {
            continue;
        }
        if (!first || !second) {
            problems.append(u"acknowledged commit %1 is missing"_s.arg(batch.clientId));
        } else if (updated.value(batch.firstPath) != *acknowledged || updated.value(batch.secondPath) != *acknowledged) {
            // Both documents must carry exactly the acknowledged commit time, so a commit applied
            // again at a later time shows up here.
            problems.append(u"acknowledged commit %1 is stored with another time"_s.arg(batch.clientId));
        }
    }
    return problems;
}

// Requests go through the client passed in, not to m_base. Nothing is recorded: the commits stay
// in doubt and do not become acknowledged, whatever the resend answers.
QStringList CommitLoad::resendInDoubt(HttpsClient& client) const
{
    QStringList problems;
    const QList<std::pair<QByteArray, QByteArray>> bearer{{"Authorization", "Bearer " + m_token.toUtf8()}};
    for (const Batch& batch : inDoubt()) {
        const QByteArray body = compact({{u"clientId"_s, batch.clientId}, {u"writes"_s, writesOf(batch)}});
        const Reply resent = client.post(u"/v1/commit"_s, body, bearer);
        if (resent.status != 200) {
            problems.append(u"resending %1 answered %2: %3"_s.arg(batch.clientId)
                                .arg(resent.status)
                                .arg(QString::fromUtf8(resent.body)));
            // Without a successful answer there is no commit time to compare the documents with.
            continue;
        }
        const QString time = resent.json.value(u"commitTime"_s).toString();
        for (const QString& path : {batch.firstPath, batch.secondPath}) {
            const Reply stored =
                client.get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)), bearer);
            // A document that is not there has no updateTime, so it differs from the answered time
            // and is reported too.
            if (stored.json.value(u"updateTime"_s).toString() != time) {
                problems.append(u"resent %1: %2 is stored at %3, the resend answered %4"_s.arg(
                    batch.clientId, path, stored.json.value(u"updateTime"_s).toString(), time));
            }
        }
        // The same body with the same client id: an equal time shows that the server recognised
        // the commit instead of applying it anew.
        const Reply again = client.post(u"/v1/commit"_s, body, bearer);
        if (again.json.value(u"commitTime"_s).toString() != time) {
            problems.append(u"resending %1 a second time answered %2, not %3"_s.arg(
                batch.clientId, again.json.value(u"commitTime"_s).toString(), time));
        }
    }
    return problems;
}

} // namespace server_testing
