#include "loopback_http_routes.h"

#include <QtDebug>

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
    const quint64 id = m_nextId++;
    m_routes.emplace(id, Route{prefix, std::move(handler), options});
    return id;
}

void LoopbackHttpRoutes::remove(quint64 id)
{
    const QMutexLocker lock(&m_mutex);
    m_routes.erase(id);
}

std::optional<LoopbackHttpRoutes::Match> LoopbackHttpRoutes::match(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    std::optional<Match> best;
    for (const auto& [id, route] : m_routes) {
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
        handler(request, request.path().mid(match.prefixLength), std::move(responder));
    } catch (const std::exception& error) {
        qWarning("[LoopbackHttpServer] handler for %s failed: %s", qUtf8Printable(request.path()), error.what());
    } catch (...) {
        qWarning("[LoopbackHttpServer] handler for %s failed", qUtf8Printable(request.path()));
    }
}

} // namespace platform
