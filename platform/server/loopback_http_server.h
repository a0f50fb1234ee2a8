#pragma once

#include <platform/server/http_endpoint.h>
#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>
#include <platform/server/loopback_http_limits.h>
#include <platform/server/loopback_http_routes.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <future>
#include <memory>
#include <utility>

class QThread;

namespace platform {

class LoopbackHttpWorker;
struct LoopbackHttpStats;

// The embedded backend's one HTTP server. It listens on 127.0.0.1 only, on a free port chosen when
// it starts (or the port it had last time, when a port file is given and that port is free, so
// that addresses handed out earlier keep working after a restart). The team server serves the
// same code on another endpoint (HttpEndpoint): its configured address, HTTPS only, and the Host
// names of its public address besides the listen address.
//
// Sockets are served on a thread of the server's own ("loopback-http"): reading and checking
// requests, streaming bodies to disk and files to clients never touch the owner's thread. The
// handlers run on the thread that owns this object (the event loop), and answer through an
// HttpResponder from there or from any other thread. Everything a client can make the server
// hold is bounded by limits(); see LoopbackHttpLimits.
//
// Components register routes by path prefix ("/storage/", "/video/"); a request goes to the route
// with the longest prefix that its path starts with, and anything unrouted gets 404. Routes stay
// registered across stop and start. Requests are refused before any handler sees them when their
// request line or header fields are malformed (400, and the connection is closed), when they send
// two Content-Length fields (400) or Transfer-Encoding (411), or when their Host field does not
// name this server (421): only "127.0.0.1", "localhost" or "[::1]" with the server's own port,
// so that a web page that reaches the server under a rebound DNS name is refused (on another
// endpoint: its listen address with the port, or one of its public host names).
//
// Addresses with bearer tokens: a component that puts a token into an address hands out
// addressToken(secret) and accepts it with isAddressToken(). These are bound to a key the server
// renews whenever it listens on a port other than the one its earlier addresses were issued
// for. When the remembered port is taken at start, some other process now receives whatever is
// sent to the old addresses; renewing the key makes every token it may receive from them
// worthless here, for good (the key is not reused even if the old port comes back).
class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = HttpHandler;
    using RouteOptions = HttpRouteOptions;
    using RouteId = quint64;

    // With a port file, start() first tries the port stored there and records the port it got
    // along with the address key (owner-only). The record is written and flushed to disk on a
    // thread of its own; addressToken(), stop() and the next start() wait for it, so that every
    // address handed out still holds after a restart.
    explicit LoopbackHttpServer(QString portFilePath = {}, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // `prefix` must start and end with "/". Answers an id for removeRoute, or 0 when the prefix is
    // malformed or already taken.
    RouteId addRoute(const QString& prefix, Handler handler, RouteOptions options = {});
    // A request for exactly `path` that asks to switch protocols (an "Upgrade" field) leaves the
    // HTTP server: its socket goes to `handler` on this object's thread (HttpUpgradeHandler) and
    // no longer counts among the server's connections. Without the field the path is served by
    // the routes as any other. 0 when the path is malformed or taken.
    RouteId addUpgradeRoute(const QString& path, HttpUpgradeHandler handler);
    void removeRoute(RouteId id);

    // Listens on the endpoint's address (127.0.0.1 by default); `port` 0 picks a free one (or the
    // remembered one). False with a reason when it cannot listen. Starting a running server changes nothing and answers true.
    bool start(quint16 port = 0, QString* error = nullptr);
    // The same start with the socket opened on the server's thread while the caller goes on (a
    // millisecond or two of an application's start). finishStart() waits for it and answers false
    // with the reason when it could not listen (true when no start is pending); start() and
    // stop() finish it first.
    void startInBackground(quint16 port = 0);
    bool finishStart(QString* error = nullptr);
    // Closes the listening socket and every open connection; bodies being received end
    // Interrupted and late answers are dropped.
    void stop();
    // Stops taking connections and, once every request read has been answered (or `graceMs`
    // has passed), stops: a server's orderly end. Waits on the caller's event loop.
    void drainAndStop(int graceMs);
    // False while a start in the background is pending: until finishStart() the server hands out
    // no addresses.
    bool isRunning() const { return m_worker != nullptr && !m_listening.valid(); }

    const LoopbackHttpLimits& limits() const { return m_limits; }
    // Takes effect at the next start.
    void setLimits(const LoopbackHttpLimits& limits) { m_limits = limits; }
    // Where and how it listens (the loopback default unless set: the team server listens on its
    // configured address with TLS); takes effect at the next start.
    const HttpEndpoint& endpoint() const { return m_endpoint; }
    void setEndpoint(HttpEndpoint endpoint) { m_endpoint = std::move(endpoint); }
    // Live figures of the server thread.
    const LoopbackHttpStats& stats() const { return *m_stats; }
    // The thread the sockets are served on while running.
    QThread* serverThread() const { return m_thread.get(); }

    // The listening port, 0 while stopped.
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" (https and the listen address for another endpoint), empty while
    // stopped.
    QUrl baseUrl() const;

    // The token to put into an address for `secret` (43 characters of base64url); empty while
    // the server has never run or a start in the background is pending.
    QString addressToken(QByteArrayView secret) const;
    // True when `presented` is addressToken(secret) under the current key (compared in constant
    // time).
    bool isAddressToken(QStringView presented, QByteArrayView secret) const;
    // Signs addresses with `key` (32 bytes) from now on, whatever the port, and never renews it:
    // for servers whose addresses name a public address that several of them share (the team
    // server's instances, whose key is kept in their database). False when the key does not fit.
    bool pinAddressKey(const QByteArray& key);

private:
    // Loads the port file and picks the ports to try: the remembered one first when `port` is 0.
    std::pair<quint16, quint16> portsToTry(quint16 port);
    // Moves the worker to a new server thread and starts it; the server runs from then on.
    void serveOnOwnThread(LoopbackHttpWorker* worker);
    // After listening: renews the address key when the port is not the one it was made for, and
    // writes the port file.
    void started();
    void shutDown();
    void loadPortFile();
    // Starts writing the port file; waitForPortFile() waits until it is written.
    void savePortFile();
    void waitForPortFile() const;

    QString m_portFilePath;
    LoopbackHttpLimits m_limits;
    HttpEndpoint m_endpoint;
    std::shared_ptr<LoopbackHttpRoutes> m_routes;
    std::shared_ptr<LoopbackHttpStats> m_stats;
    std::unique_ptr<QThread> m_thread;
    LoopbackHttpWorker* m_worker = nullptr; // lives on m_thread
    quint16 m_port = 0;
    // The port the address key was made for, and the key.
    quint16 m_keyPort = 0;
    QByteArray m_addressKey;
    bool m_addressKeyPinned = false;
    std::future<void> m_portFileSaved;
    // A start in the background: true once the server's thread listens, false with its reason.
    std::future<std::pair<bool, QString>> m_listening;
};

} // namespace platform
