#include "loopback_http_server.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtDebug>

using namespace Qt::StringLiterals;

namespace platform {

// Accepts connections and counts what each one sends for the request it is on, so that a client
// cannot make the server buffer without end: Qt reads a request whole before it is handled.
class RequestSizeGuard final : public QTcpServer {
public:
    explicit RequestSizeGuard(const LoopbackHttpServer& owner, QObject* parent) : QTcpServer(parent), m_owner(owner) {}

    // The request on `socket` was read whole and handed on; the next one starts from nothing.
    void requestCompleted(QTcpSocket* socket) { socket->setProperty(kPendingBytes, qint64(0)); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP reader's own slot, so it sees new bytes before they are read.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { countArrival(socket); });
        addPendingConnection(socket);
    }

private:
    static constexpr const char* kPendingBytes = "gridwrightPendingRequestBytes";

    void countArrival(QTcpSocket* socket)
    {
        const qint64 pending = socket->property(kPendingBytes).toLongLong() + socket->bytesAvailable();
        socket->setProperty(kPendingBytes, pending);
        if (pending <= m_owner.maxRequestBytes() || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->flush();
        // Nobody reads from this connection any more (the HTTP reader's slot of this very signal
        // included); dropping it frees what was buffered.
        disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        socket->abort();
    }

    const LoopbackHttpServer& m_owner;
};

// Hands every parsed request to the owning server's route table.
class LoopbackHttpDispatcher final : public QAbstractHttpServer {
public:
    explicit LoopbackHttpDispatcher(LoopbackHttpServer& owner) : m_owner(owner) {}

    void setGuard(RequestSizeGuard* guard) { m_guard = guard; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        if (m_guard != nullptr) {
            m_guard->requestCompleted(socket);
        }
        return m_owner.dispatch(request, makeResponder(request, socket));
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    LoopbackHttpServer& m_owner;
    RequestSizeGuard* m_guard = nullptr;
};

namespace {

quint16 readPortFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    bool ok = false;
    const uint port = QString::fromLatin1(file.read(16)).trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

void writePortFile(const QString& path, quint16 port)
{
    if (path.isEmpty()) {
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(port));
        file.commit();
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QString portFilePath, QObject* parent)
    : QObject(parent), m_portFilePath(std::move(portFilePath))
{
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

LoopbackHttpServer::RouteId LoopbackHttpServer::addRoute(const QString& prefix, Handler handler)
{
    if (!prefix.startsWith(u'/') || !prefix.endsWith(u'/') || !handler) {
        return 0;
    }
    for (const auto& [id, route] : m_routes) {
        if (route.prefix == prefix) {
            return 0;
        }
    }
    const RouteId id = m_nextRouteId++;
    m_routes.emplace(id, Route{prefix, std::move(handler)});
    return id;
}

void LoopbackHttpServer::removeRoute(RouteId id)
{
    m_routes.erase(id);
}

bool LoopbackHttpServer::start(quint16 port, QString* error)
{
    if (isRunning()) {
        return true;
    }
    const quint16 remembered = port == 0 ? readPortFile(m_portFilePath) : 0;
    if (remembered != 0 && listenOn(remembered, nullptr)) {
        return true;
    }
    if (!listenOn(port, error)) {
        return false;
    }
    writePortFile(m_portFilePath, m_port);
    return true;
}

bool LoopbackHttpServer::listenOn(quint16 port, QString* error)
{
    auto dispatcher = std::make_unique<LoopbackHttpDispatcher>(*this);
    // Binding our own QTcpServer keeps the failure reason (QAbstractHttpServer::listen hides it).
    auto* tcpServer = new RequestSizeGuard(*this, dispatcher.get());
    if (!tcpServer->listen(QHostAddress::LocalHost, port)) {
        if (error != nullptr) {
            *error = u"Cannot listen on 127.0.0.1:%1: %2"_s.arg(port).arg(tcpServer->errorString());
        }
        return false;
    }
    dispatcher->setGuard(tcpServer);
    dispatcher->bind(tcpServer);
    m_port = tcpServer->serverPort();
    m_dispatcher = std::move(dispatcher);
    return true;
}

void LoopbackHttpServer::stop()
{
    // Deleting the dispatcher closes its listening socket and every connection it accepted.
    m_dispatcher.reset();
    m_port = 0;
}

QUrl LoopbackHttpServer::baseUrl() const
{
    if (!isRunning()) {
        return {};
    }
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(m_port);
    return url;
}

bool LoopbackHttpServer::dispatch(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    const QString path = request.url().path(QUrl::FullyEncoded);
    const Route* best = nullptr;
    for (const auto& [id, route] : m_routes) {
        if (path.startsWith(route.prefix) && (best == nullptr || route.prefix.size() > best->prefix.size())) {
            best = &route;
        }
    }
    if (best == nullptr) {
        responder.write(QHttpServerResponder::StatusCode::NotFound);
        return true;
    }
    // Copy the handler: it may remove its own route while it runs.
    const Handler handler = best->handler;
    const QString subPath = path.mid(best->prefix.size());
    try {
        handler(request, subPath, std::move(responder));
    } catch (const std::exception& error) {
        qWarning("[LoopbackHttpServer] handler for %s failed: %s", qUtf8Printable(path), error.what());
    }
    return true;
}

} // namespace platform
