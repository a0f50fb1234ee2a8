/*
 * Runs an HTTP worker on a thread of its own and issues tokens computed from a key that is kept,
 * with the port, in a small file. A start either listens on the calling thread and then moves the
 * worker, or queues the listening on the worker's thread and collects the result through a future
 * in finishStart. Both ways end in started(), which settles the key and saves the file. Stopping
 * first collects a pending start, then cuts the link, deletes the worker on its own thread and
 * joins that thread.
 */
#include "loopback_http_server.h"

#include "loopback_http_link.h"
#include "loopback_http_stats.h"
#include "loopback_http_worker.h"

#include <platform/random_source.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr int kAddressKeyBytes = crypto_auth_hmacsha256_KEYBYTES;
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Listens on `firstChoice` when it is given and free, else on `fallback`.
bool listenFirstFree(LoopbackHttpWorker& worker, quint16 firstChoice, quint16 fallback, QString* error)
{
    // A failure on the first choice goes unreported, since the fallback may still succeed; the
    // caller sees the fallback's error.
    return (firstChoice != 0 && worker.listen(firstChoice, nullptr)) || worker.listen(fallback, error);
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QString portFilePath, QObject* parent)
    : QObject(parent), m_portFilePath(std::move(portFilePath)), m_routes(std::make_shared<LoopbackHttpRoutes>()),
      m_stats(std::make_shared<LoopbackHttpStats>())
{
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Destroying a QThread that is still running aborts the process, so it has to be joined before
    // the members go.
    stop();
}

LoopbackHttpServer::RouteId LoopbackHttpServer::addRoute(const QString& prefix, Handler handler, RouteOptions options)
{
    return m_routes->add(prefix, std::move(handler), options);
}

LoopbackHttpServer::RouteId LoopbackHttpServer::addUpgradeRoute(const QString& path, HttpUpgradeHandler handler)
{
    return m_routes->addUpgrade(path, std::move(handler));
}

void LoopbackHttpServer::removeRoute(RouteId id)
{
    m_routes->remove(id);
}

bool LoopbackHttpServer::start(quint16 port, QString* error)
{
    // A background start still pending is collected first; if it failed, its error is returned and
    // no second attempt is made.
    if (!finishStart(error)) {
        return false;
    }
    if (isRunning()) {
        return true;
    }
    // A socket can only get its notifier on a thread with an event dispatcher; without one here
    // it opens on the server's thread.
    if (QThread::currentThread()->eventDispatcher() == nullptr) {
        startInBackground(port);
        return finishStart(error);
    }
    const auto [firstChoice, fallback] = portsToTry(port);
    auto* worker = new LoopbackHttpWorker(m_limits, m_endpoint, m_routes, this, m_stats);
    if (!listenFirstFree(*worker, firstChoice, fallback, error)) {
        delete worker;
        return false;
    }
    // The socket listens here and then moves to the server's thread with the worker (its
    // notifier follows it), so the caller waits for neither the thread's start nor a call into it.
    serveOnOwnThread(worker);
    m_port = worker->port();
    started();
    return true;
}

void LoopbackHttpServer::startInBackground(quint16 port)
{
    // The worker is set from the moment a start is queued, so this covers a server still starting
    // as well as a running one.
    if (m_worker != nullptr) {
        return;
    }
    const auto [firstChoice, fallback] = portsToTry(port);
    auto* worker = new LoopbackHttpWorker(m_limits, m_endpoint, m_routes, this, m_stats);
    serveOnOwnThread(worker);
    // Shared because the promise must outlive this call, which returns before the lambda runs on
    // the worker's thread.
    auto listening = std::make_shared<std::promise<std::pair<bool, QString>>>();
    m_listening = listening->get_future();
    QMetaObject::invokeMethod(worker, [worker, firstChoice, fallback, listening] {
        QString error;
        const bool ok = listenFirstFree(*worker, firstChoice, fallback, &error);
        listening->set_value({ok, error});
    });
}

bool LoopbackHttpServer::finishStart(QString* error)
{
    // Also true when no start was ever queued, so success here does not mean the server runs;
    // start checks isRunning() afterwards.
    if (!m_listening.valid()) {
        return true;
    }
    // Blocks until the worker has tried to listen, and leaves the future invalid, so the result is
    // handled once.
    const auto [ok, reason] = m_listening.get();
    if (!ok) {
        shutDown();
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    }
    m_port = m_worker->port();
    started();
    return true;
}

std::pair<quint16, quint16> LoopbackHttpServer::portsToTry(quint16 port)
{
    // An earlier save may still be writing; reading before it ends could bring back the old port
    // and key.
    waitForPortFile();
    loadPortFile();
    // With 49200 remembered, port 0 gives {49200, 0}: the old port first, then the fallback. An
    // explicit 8080 gives {0, 8080}, and only 8080 is tried.
    const quint16 remembered = port == 0 && !m_portFilePath.isEmpty() ? m_keyPort : 0;
    return {remembered, port};
}

void LoopbackHttpServer::started()
{
    // Addresses issued for another port may now reach another process with their tokens: a new
    // key makes all of those tokens worthless here.
    if (!m_addressKeyPinned && (m_port != m_keyPort || m_addressKey.size() != kAddressKeyBytes)) {
        m_addressKey = RandomSource::system().bytes(kAddressKeyBytes);
        m_keyPort = m_port;
    }
    savePortFile();
}

void LoopbackHttpServer::serveOnOwnThread(LoopbackHttpWorker* worker)
{
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(u"loopback-http"_s);
    worker->moveToThread(thread.get());
    thread->start();
    m_worker = worker;
    m_thread = std::move(thread);
}

void LoopbackHttpServer::stop()
{
    finishStart();
    waitForPortFile();
    shutDown();
}

void LoopbackHttpServer::drainAndStop(int graceMs)
{
    finishStart();
    if (m_worker != nullptr) {
        LoopbackHttpWorker* worker = m_worker;
        // Blocking, so listening has ended before the wait begins; called from the worker's own
        // thread, this would deadlock.
        QMetaObject::invokeMethod(worker, [worker] { worker->stopListening(); }, Qt::BlockingQueuedConnection);
        QElapsedTimer waited;
        waited.start();
        // Handlers run on this thread: its events go on while the answers are made and sent.
        while (m_stats->exchangesInFlight > 0 && waited.elapsed() < graceMs) {
            // Runs this thread's events in slices of about 10 ms, then checks the count and the
            // time again. Unrelated events are handled inside this call too.
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    stop();
}

void LoopbackHttpServer::shutDown()
{
    if (m_worker == nullptr) {
        return;
    }
    LoopbackHttpWorker* worker = std::exchange(m_worker, nullptr);
    // Cut before the deletion: cut and post share a mutex, so once this returns no responder can
    // queue work for the dying worker.
    worker->link()->cut();
    // The worker is deleted on the thread it lives on, and that needs a running event loop, so
    // quit() must come after this.
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_port = 0;
}

QUrl LoopbackHttpServer::baseUrl() const
{
    if (!isRunning()) {
        return {};
    }
    QUrl url;
    url.setScheme(m_endpoint.tls ? u"https"_s : u"http"_s);
    url.setHost(m_endpoint.address.toString());
    url.setPort(m_port);
    return url;
}

QString LoopbackHttpServer::addressToken(QByteArrayView secret) const
{
    waitForPortFile();
    // While a background start is pending, finishStart may still replace the key, and a token made
    // now could be worthless at once.
    if (m_listening.valid() || m_addressKey.size() != kAddressKeyBytes) {
        return {};
    }
    // The HMAC-SHA256 of the secret is 32 bytes, which become 43 base64url characters without
    // padding. The same secret gives the same token as long as the key stays.
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(mac.data()),
                           reinterpret_cast<const unsigned char*>(secret.data()), static_cast<quint64>(secret.size()),
                           reinterpret_cast<const unsigned char*>(m_addressKey.constData()));
    return QString::fromLatin1(mac.toBase64(kBase64Url));
}

bool LoopbackHttpServer::pinAddressKey(const QByteArray& key)
{
    // addressToken passes the key to libsodium without a length, so another size is refused and
    // the current key kept.
    if (key.size() != kAddressKeyBytes) {
        return false;
    }
    waitForPortFile();
    m_addressKey = key;
    m_addressKeyPinned = true;
    return true;
}

bool LoopbackHttpServer::isAddressToken(QStringView presented, QByteArrayView secret) const
{
    const QByteArray expected = addressToken(secret).toLatin1();
    const QByteArray given = presented.toLatin1();
    // Without the emptiness test, an empty token would match while no key is available.
    // sodium_memcmp compares equal lengths in constant time, hence the size check before it.
    return !expected.isEmpty() && given.size() == expected.size()
           && sodium_memcmp(given.constData(), expected.constData(), static_cast<size_t>(expected.size())) == 0;
}

// The port file: the port on its first line, the address key (base64url) on its second.
void LoopbackHttpServer::loadPortFile()
{
    QFile file(m_portFilePath);
    if (m_portFilePath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QList<QByteArray> lines = file.read(256).split('\n');
    bool ok = false;
    const uint port = lines.value(0).trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        return;
    }
    m_keyPort = static_cast<quint16>(port);
    const QByteArray key = QByteArray::fromBase64(lines.value(1).trimmed(), kBase64Url);
    // A valid port with a damaged key still keeps the port, but clears the key, so started() draws
    // a new one even if the same port is obtained.
    m_addressKey = key.size() == kAddressKeyBytes ? key : QByteArray();
}

void LoopbackHttpServer::savePortFile()
{
    if (m_portFilePath.isEmpty()) {
        return;
    }
    // Flushing the file to disk takes the disk's time, anything from a millisecond to tens of
    // them; the caller (the application starting) goes on meanwhile.
    const QString path = m_portFilePath;
    // Built here because the task runs on another thread; it works on copies and touches no
    // member.
    const QByteArray text = QByteArray::number(m_keyPort) + '\n' + m_addressKey.toBase64(kBase64Url) + '\n';
    m_portFileSaved = std::async(std::launch::async, [path, text] {
                          QDir().mkpath(QFileInfo(path).absolutePath());
                          // QSaveFile writes to a temporary file and replaces the old one on
                          // commit, so a reader finds either the old content or the new, not half
                          // of it. Permissions are narrowed to the owner before the key is
                          // written.
                          QSaveFile file(path);
                          if (file.open(QIODevice::WriteOnly)) {
                              file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                              file.write(text);
                              file.commit();
                          }
                      });
}

void LoopbackHttpServer::waitForPortFile() const
{
    if (m_portFileSaved.valid()) {
        // wait() leaves the future valid, unlike get(), so several callers can wait on the same
        // save.
        m_portFileSaved.wait();
    }
}

} // namespace platform
