#pragma once

#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>

#include <QMutex>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QTcpSocket;

namespace platform {

// `subPath` is the request path after the route's prefix, still percent-encoded.
using HttpHandler = std::function<void(const HttpRequest& request, const QString& subPath, HttpResponder responder)>;

// Takes over a connection whose request asked to switch protocols ("Upgrade: websocket"): the
// socket, moved to the handler's thread, parentless and owned by the handler from then on, with
// the request's head (and whatever the client sent after it) still unread in it, so that a
// protocol library reads the handshake itself (QWebSocketServer::handleConnection).
using HttpUpgradeHandler = std::function<void(const HttpRequest& request, QTcpSocket* socket)>;

struct HttpRouteOptions {
    enum class Body {
        // The body is read into memory before the handler runs (HttpRequest::body()), up to
        // maxBodyBytes; a longer one is refused with 413 and the handler never runs.
        InMemory,
        // The handler runs as soon as the head is read, and streams the body to disk with
        // HttpResponder::receiveBody (or answers without it).
        Streamed,
    };
    Body body = Body::InMemory;
    // For InMemory; 0 takes the server's LoopbackHttpLimits::maxBufferedBodyBytes.
    qint64 maxBodyBytes = 0;
};

// The route table, read by the server thread to route requests and by the owner's thread to run
// handlers. A request goes to the route with the longest prefix its path starts with.
class LoopbackHttpRoutes {
public:
    struct Match {
        quint64 id = 0;
        qsizetype prefixLength = 0;
        HttpRouteOptions options;
    };

    // Answers 0 when the prefix does not start and end with "/", is taken, or there is no handler.
    quint64 add(const QString& prefix, HttpHandler handler, HttpRouteOptions options);
    // An upgrade route answers requests for exactly `path` that ask to switch protocols; 0 when
    // the path does not start with "/", is taken, or there is no handler.
    quint64 addUpgrade(const QString& path, HttpUpgradeHandler handler);
    void remove(quint64 id);
    // Whether an upgrade route takes `path`.
    bool upgrades(const QString& path) const;
    // Hands the socket to the upgrade route of the request's path; closes and deletes it when
    // there is none by now.
    void deliverUpgrade(const HttpRequest& request, QTcpSocket* socket) const;
    std::optional<Match> match(const QString& path) const;
    // Runs the handler of the matched route; 404 when it was removed in the meantime. Catches
    // what the handler throws (the dropped responder then answers 500).
    void deliver(const Match& match, const HttpRequest& request, HttpResponder responder) const;

private:
    struct Route {
        QString prefix;
        HttpHandler handler;
        HttpRouteOptions options;
    };

    mutable QMutex m_mutex;
    std::map<quint64, Route> m_routes;
    std::map<quint64, std::pair<QString, HttpUpgradeHandler>> m_upgrades;
    quint64 m_nextId = 1;
};

} // namespace platform
