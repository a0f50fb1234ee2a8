#pragma once

#include <platform/backend_error.h>
#include <platform/tls/server_trust.h>

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace platform {
class PendingAnswer;
} // namespace platform

namespace remote {

// Who the calls are made for: the signed-in session's access token (RemoteSession).
class AccessTokenSource {
public:
    virtual ~AccessTokenSource() = default;
    // The token to send now, renewed first when it is about to expire; empty when nobody is
    // signed in. Throws BackendError when a renewal that was needed failed.
    virtual QCoro::Task<QString> currentAccessToken() = 0;
    // The server refused `refused`: a new token when the session can still get one, else empty
    // (the session then reports that it has ended).
    virtual QCoro::Task<QString> replaceRefusedAccessToken(QString refused) = 0;
};

// The app's HTTPS connection to one team server (server/team_server_api.h): JSON requests to the
// server's API base, trusting the certificate the deployment settings give besides the system's
// authorities (platform::ServerTrust), failures mapped to platform::BackendError with the hosted
// codes the embedded backend throws.
//
// Before any call, GET /v1/config tells the protocol version and the API base. A server speaking
// another version is logged in one line, "[RemoteConnection] The team server at <address> speaks
// protocol version <n>; this app speaks version 1. Nothing more is sent to it.", and every call
// fails "failed-precondition" from then on without reaching the network. A certificate the client
// does not trust fails the handshake before any request is written: a line
// "[RemoteConnection] The team server at <address> is not trusted: <problem>. Nothing was sent to
// it." and the calls waiting fail "unavailable".
//
// While the server cannot be reached (refused, no answer within the call's time, a gateway's 502,
// 503 or 504) the connection is offline, like the embedded backend's unreachable state: calls wait
// in the order they were made (callers' own time-outs fire meanwhile) while GET /v1/config is tried
// again with growing pauses (firstRetry doubling up to longestRetry), and go once it answers. A call
// whose answer was lost is sent again then, unless it is Resend::Never (a callable function) and its
// body had been handed to the socket: it fails "unavailable", since the server may have run it.
// A commit carries its client id, so that sending it again lands it once. Calls of WhileOffline::Fail
// (the sign-in routes) fail "network-request-failed" instead of waiting.
//
// Order: commits (Order::Sequenced) go one at a time in the order they were made, and every later
// call but the independent ones (the sign-in routes, which a commit waiting for a renewed token
// needs) goes after the commits made before it, so a read sees the caller's earlier writes.
//
// Every call answers on the event loop, never inside send(). When the connection goes, calls still
// waiting or in flight fail "unavailable" on a later turn of the event loop. No token, password or
// body is ever logged.
class RemoteConnection : public QObject {
    Q_OBJECT

public:
    static constexpr int kProtocolVersion = 1;

    enum class State {
        // No configuration read yet (or the last try was refused by TLS).
        Unknown,
        Online,
        Offline,
        // The server speaks another protocol: nothing more is sent.
        Incompatible,
    };
    Q_ENUM(State)

    enum class WhileOffline { Wait, Fail };
    enum class Resend { WhenAnswerLost, Never };
    enum class Order { Free, Sequenced, Independent };
    enum class Credentials { Session, None, Given };

    struct Request {
        QByteArray method = "POST";
        // Under the API base: "commit", "documents/<path percent-encoded as one piece>".
        QString path;
        std::optional<QJsonObject> body;
        WhileOffline whileOffline = WhileOffline::Wait;
        Resend resend = Resend::WhenAnswerLost;
        Order order = Order::Free;
        Credentials credentials = Credentials::Session;
        // The bearer token of Credentials::Given.
        QString bearerToken;
        // How long an answer may take before the server counts as unreachable; 0: the
        // connection's answerWithin.
        std::chrono::milliseconds answerWithin{0};
    };

    struct Options {
        // The address the deployment settings name ("https://teams.example.org").
        QUrl serverAddress;
        platform::ServerTrust trust;
        std::chrono::milliseconds answerWithin{30'000};
        std::chrono::milliseconds firstRetry{500};
        std::chrono::milliseconds longestRetry{15'000};
    };

    explicit RemoteConnection(Options options, QObject* parent = nullptr);
    ~RemoteConnection() override;

    // Calls of Credentials::Session carry the token `source` gives while `owner` exists.
    void setAccessTokenSource(QObject* owner, AccessTokenSource* source);
    // The source's token (see AccessTokenSource); empty without a source.
    QCoro::Task<QString> sessionAccessToken(QString refused = {});

    // Sends the request and answers the JSON object of a successful answer; throws BackendError.
    QCoro::Task<QJsonObject> send(Request request);
    // Waits until the server's configuration is known and it can be reached; throws as send().
    QCoro::Task<void> ready();

    State state() const { return m_state; }
    const QUrl& serverAddress() const { return m_options.serverAddress; }
    // The API base the server named ("https://teams.example.org/v1/"); empty before.
    const QUrl& apiBase() const { return m_apiBase; }
    // The TLS settings for a connection to `address` (the server's certificate when it is one of
    // the server's addresses).
    QSslConfiguration tlsConfigurationFor(const QUrl& address) const;

signals:
    void stateChanged(remote::RemoteConnection::State state);

private:
    struct Turn;
    struct Flight;
    struct Outcome;
    class Admission;

    std::shared_ptr<Flight> startFlight(const QByteArray& method, const QUrl& url, const std::optional<QJsonObject>& body,
                                        const QString& token, std::chrono::milliseconds answerWithin);
    Outcome takeOutcome(Flight& flight);
    QUrl urlOf(const QString& path) const;

    bool mayGo(quint64 ticket, Order order) const;
    // Waits until the call `ticket` may go (it is then among the admitted calls); throws when it
    // may not.
    QCoro::Task<void> admit(quint64 ticket, Order order, WhileOffline whileOffline);
    std::shared_ptr<Turn> wait(quint64 ticket, Order order, WhileOffline whileOffline);
    void release(quint64 ticket);
    void pump();
    void failWaiting(bool onlyFailWhileOffline, const platform::BackendError& error);

    void ensureProbing(bool now);
    QCoro::Task<void> probe();
    void configured(const Outcome& outcome);
    void wentOffline(const QString& why);
    void untrusted(const QString& problem);
    void setState(State state);

    Options m_options;
    QNetworkAccessManager* m_network;
    State m_state = State::Unknown;
    QUrl m_apiBase;
    std::optional<platform::BackendError> m_incompatible;
    quint64 m_nextTicket = 1;
    // Calls waiting for their turn, and calls admitted and not yet answered, by ticket (the order
    // they were made).
    std::map<quint64, std::shared_ptr<Turn>> m_waiting;
    std::map<quint64, Order> m_active;
    std::vector<std::shared_ptr<Flight>> m_flights;
    bool m_probing = false;
    QTimer m_retryTimer;
    std::chrono::milliseconds m_nextRetry;
    QPointer<QObject> m_tokenOwner;
    AccessTokenSource* m_tokenSource = nullptr;
};

} // namespace remote
