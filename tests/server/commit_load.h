#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

namespace server_testing {

class HttpsClient;

// Clients that commit and read over HTTPS at once, each with one request in flight, recording
// what the server answered, so that a test can take the database or the server away under load
// and then check what was kept.
//
// Client k's commit n (client id "load-<k>-<n>") sets two documents of the caller's,
// "users/<uid>/notes/c<k>-<n>-a" and "…-b", to {"n": n}: a commit is torn when one of them is
// there without the other. Between commits a client reads the document its last acknowledged
// commit set. A commit answered 200 is acknowledged (with its commit time); one answered 503
// "unavailable" or not answered at all (the connection failed) is in doubt: it may or may not
// have landed. Anything else is a failure, and so is a 503 with another code, or a request
// still unanswered after kRequestTimeoutMs.
class CommitLoad : public QObject {
public:
    static constexpr int kRequestTimeoutMs = 60'000;

    struct Batch {
        QString clientId;
        QString firstPath;
        QString secondPath;
        qint64 number = 0;
    };

    // Clients acting as `uid`, who holds the access token `token`.
    CommitLoad(QUrl base, QString uid, QString token, int clients);
    ~CommitLoad() override;

    void start();
    // Sends nothing more; the requests in flight still count.
    void stop();
    bool isIdle() const;
    // Clients whose request in flight is a commit.
    int commitsInFlight() const;
    // Where later requests go (a server started again on another port).
    void setBase(QUrl base) { m_base = std::move(base); }

    int clientCount() const { return static_cast<int>(m_clients.size()); }
    // Of client k: commits acknowledged, requests answered 503 "unavailable", since the counters
    // were last marked.
    int ackedSinceMark(int client) const;
    int unavailableSinceMark(int client) const;
    // Reads answered 503 "unavailable" since the mark, of every client.
    int unavailableReadsSinceMark() const;
    void mark();

    const QHash<QString, qint64>& acknowledged() const { return m_acknowledged; }
    QList<Batch> inDoubt() const;
    int connectionFailures() const { return m_connectionFailures; }
    const QStringList& failures() const { return m_failures; }

    static QJsonArray writesOf(const Batch& batch);
    // What is wrong with the stored notes (the answer of a query of the caller's notes): a
    // commit torn, an acknowledged one missing or not as it was acknowledged.
    QStringList problemsIn(const QJsonArray& documents) const;
    // Sends every commit in doubt again with its client id: each must be answered 200 and then be
    // there exactly as that answer says (applied once: its documents carry the answered time),
    // and a second resend must answer the same time.
    QStringList resendInDoubt(HttpsClient& client) const;

private:
    struct Client;
    void next(int client);
    void sendCommit(int client);
    void sendRead(int client);
    void answered(int client, bool commit, int status, const QByteArray& body, bool networkError);
    Batch batchOf(int client, qint64 number) const;

    QUrl m_base;
    QString m_uid;
    QString m_token;
    std::vector<std::unique_ptr<Client>> m_clients;
    bool m_running = false;
    QHash<QString, qint64> m_acknowledged;
    QHash<QString, Batch> m_sent;
    QSet<QString> m_inDoubt;
    int m_connectionFailures = 0;
    int m_unavailableReads = 0;
    QStringList m_failures;
};

} // namespace server_testing
