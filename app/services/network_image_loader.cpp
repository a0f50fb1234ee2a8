/*
 * Fetches a picture over http or https and answers nothing when it cannot be used. load decodes
 * what loadBytes fetched; loadBytes checks the address, takes the TLS settings from m_trust and
 * waits for the reply under a time limit. The size limit is applied while data arrives and again
 * to the finished body.
 */
#include "network_image_loader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

NetworkImageLoader::NetworkImageLoader(platform::ServerTrust trust) : m_trust(std::move(trust))
{
    // Holds for requests that set no policy of their own: a redirect from http to https is
    // followed, one from https to http is not.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool NetworkImageLoader::isLoadableAddress(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == "http"_L1 || url.scheme() == "https"_L1) && !url.host().isEmpty();
}

QCoro::Task<std::optional<QImage>> NetworkImageLoader::load(QUrl address)
{
    const std::optional<QByteArray> bytes = co_await loadBytes(std::move(address));
    QImage image;
    if (!bytes || !image.loadFromData(*bytes)) {
        co_return std::nullopt;
    }
    co_return image;
}

QCoro::Task<std::optional<QByteArray>> NetworkImageLoader::loadBytes(QUrl address)
{
    if (!isLoadableAddress(address.toString())) {
        co_return std::nullopt;
    }
    QNetworkRequest request(address);
    if (address.scheme() == "https"_L1) {
        request.setSslConfiguration(m_trust.tlsConfigurationFor(address));
        if (m_trust.covers(address)) {
            // A redirect keeps the request's settings: the server's certificate stays with its
            // own addresses.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        }
    }
    // deleteLater is used because the coroutine may resume inside one of the reply's own signals,
    // where deleting it at once would pull it from under its caller.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [raw = reply.get()](qint64 received, qint64 total) {
                         // An announced length over the limit stops the transfer early. Without
                         // one, total is -1 and only the received count can trip the limit. The
                         // abort ends the reply with an error, which is turned into an empty
                         // answer below.
                         if (received > kMaxBytes || total > kMaxBytes) {
                             raw->abort();
                         }
                     });
    const bool finished = co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(kTimeoutMs));
    if (!finished) {
        reply->abort();
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        co_return std::nullopt;
    }
    // Asking for one byte beyond the limit tells the cases apart: a body of exactly 8388608 bytes
    // passes, and a longer one is noticed without reading the rest.
    const QByteArray bytes = reply->read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        co_return std::nullopt;
    }
    co_return bytes;
}
