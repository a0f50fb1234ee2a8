#pragma once

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

namespace platform {

class LoopbackHttpDispatcher;

// The embedded backend's one HTTP server. It listens on 127.0.0.1 only, on a free port chosen when
// it starts (or the port it had last time, when a port file is given and that port is free, so
// that addresses handed out earlier keep working after a restart).
//
// Components register routes by path prefix ("/storage/", "/video/"); a request goes to the route
// with the longest prefix that its path starts with, and anything unrouted gets 404. Routes stay
// registered across stop and start. Handlers run on the thread that owns the server and must
// answer through the responder (they may move it away and answer later, while its socket lives).
//
// Requests are read whole into memory before a handler sees them, so a connection that sends more
// than maxRequestBytes() for one request (head and body) gets "413 Payload Too Large" and is
// closed at once; no handler runs for it.
class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    // `subPath` is the request path after the prefix, still percent-encoded.
    using Handler = std::function<void(const QHttpServerRequest& request, const QString& subPath,
                                       QHttpServerResponder&& responder)>;
    using RouteId = quint64;

    // Room for the largest request any route takes (an 8 MiB upload chunk) with plenty to spare.
    static constexpr qint64 kDefaultMaxRequestBytes = 32 * 1024 * 1024;

    // With a port file, start() first tries the port stored there and records the port it got.
    explicit LoopbackHttpServer(QString portFilePath = {}, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // `prefix` must start and end with "/". Answers an id for removeRoute, or 0 when the prefix is
    // malformed or already taken.
    RouteId addRoute(const QString& prefix, Handler handler);
    void removeRoute(RouteId id);

    // Listens on 127.0.0.1; `port` 0 picks a free one. False with a reason when it cannot listen.
    // Starting a running server changes nothing and answers true.
    bool start(quint16 port = 0, QString* error = nullptr);
    // Closes the listening socket and every open connection.
    void stop();

    bool isRunning() const { return m_dispatcher != nullptr; }
    // The most bytes one request may bring; applies to requests that arrive after the change.
    qint64 maxRequestBytes() const { return m_maxRequestBytes; }
    void setMaxRequestBytes(qint64 bytes) { m_maxRequestBytes = bytes; }

    // The listening port, 0 while stopped.
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", empty while stopped.
    QUrl baseUrl() const;

private:
    friend class LoopbackHttpDispatcher;
    bool dispatch(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    bool listenOn(quint16 port, QString* error);

    struct Route {
        QString prefix;
        Handler handler;
    };

    QString m_portFilePath;
    std::map<RouteId, Route> m_routes;
    RouteId m_nextRouteId = 1;
    std::unique_ptr<LoopbackHttpDispatcher> m_dispatcher;
    quint16 m_port = 0;
    qint64 m_maxRequestBytes = kDefaultMaxRequestBytes;
};

} // namespace platform
