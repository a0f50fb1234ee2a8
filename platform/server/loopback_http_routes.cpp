/*
 * Holds two tables behind one mutex, prefix routes for ordinary requests and exact paths for
 * protocol upgrades, and runs their handlers. A request is routed in two steps: match picks a
 * route and returns its id and options, and deliver later looks that id up again, so a route
 * removed in between is noticed. Handlers are copied under the lock and called after it is
 * released, because they may change the tables themselves and the mutex is not recursive.
 */
#include "loopback_http_routes.h"

#include <QTcpSocket>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace platform {

quint64 LoopbackHttpRoutes::add(const QString& prefix, HttpHandler handler, HttpRouteOptions options)
{
    if (!prefix.startsWith(u'/') || !prefix.endsWith(u'/') || !handler) {
        return 0;
    }
    const QMutexLocker lock(&m_mutex);
    for (const auto& [id, route] : m_routes) {
        if (route.prefix == prefix) {
            return 0;
        }
    }
    // Both tables draw from one counter that starts at 1, so 0 stays free to mean failure and an
    // id names a route in one table at most; remove relies on this.
    const quint64 id = m_nextId++;
    m_routes.emplace(id, Route{prefix, std::move(handler), options});
    return id;
}

quint64 LoopbackHttpRoutes::addUpgrade(const QString& path, HttpUpgradeHandler handler)
{
    if (!path.startsWith(u'/') || !handler) {
        return 0;
    }
    const QMutexLocker lock(&m_mutex);
    for (const auto& [id, route] : m_upgrades) {
        if (route.first == path) {
            return 0;
        }
    }
    const quint64 id = m_nextId++;
    m_upgrades.emplace(id, std::pair{path, std::move(handler)});
    return id;
}

void LoopbackHttpRoutes::remove(quint64 id)
{
    const QMutexLocker lock(&m_mutex);
    m_routes.erase(id);
    m_upgrades.erase(id);
}

bool LoopbackHttpRoutes::upgrades(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    return std::any_of(m_upgrades.cbegin(), m_upgrades.cend(), [&path](const auto& route) { return route.second.first == path; });
}

void LoopbackHttpRoutes::deliverUpgrade(const HttpRequest& request, QTcpSocket* socket) const
{
    HttpUpgradeHandler handler;
    {
        const QMutexLocker lock(&m_mutex);
        for (const auto& [id, route] : m_upgrades) {
            if (route.first == request.path()) {
                handler = route.second;
            }
        }
    }
    // The socket has no parent and no handler has taken it over, so it must be deleted here.
    if (!handler) {
        socket->abort();
        delete socket;
        return;
    }
    try {
        handler(request, socket);
    } catch (const std::exception& error) {
        qWarning("[LoopbackHttpServer] upgrade of %s failed: %s", qUtf8Printable(request.path()), error.what());
    } catch (...) {
        qWarning("[LoopbackHttpServer] upgrade of %s failed", qUtf8Printable(request.path()));
    }
}

std::optional<LoopbackHttpRoutes::Match> LoopbackHttpRoutes::match(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    std::optional<Match> best;
    for (const auto& [id, route] : m_routes) {
        // With "/api/" and "/api/v1/" registered, "/api/v1/x" matches both, and length 8 beats 5
        // whatever the map order. add refuses duplicate prefixes, so two matches cannot tie.
        if (path.startsWith(route.prefix) && (!best || route.prefix.size() > best->prefixLength)) {
            best = Match{id, route.prefix.size(), route.options};
        }
    }
    return best;
}

void LoopbackHttpRoutes::deliver(const Match& match, const HttpRequest& request, HttpResponder responder) const
{
    HttpHandler handler;
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_routes.find(match.id);
        if (it != m_routes.end()) {
            // A copy: the handler may remove its own route while it runs.
            handler = it->second.handler;
        }
    }
    if (!handler) {
        responder.send(404);
        return;
    }
    try {
        // With the prefix "/api/" of length 5, "/api/v1/x" gives the handler "v1/x".
        handler(request, request.path().mid(match.prefixLength), std::move(responder));
    } catch (const std::exception& error) {
        qWarning("[LoopbackHttpServer] handler for %s failed: %s", qUtf8Printable(request.path()), error.what());
    } catch (...) {
        qWarning("[LoopbackHttpServer] handler for %s failed", qUtf8Printable(request.path()));
    }
}

} // namespace platform
