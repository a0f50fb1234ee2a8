/*
 * Fetches the update manifest with one GET and hands back the HTTP status and body, whatever the
 * status is. The constructors only build the address; fetchManifest() checks it, starts the
 * request and waits. A timeout, an oversized body or a missing HTTP answer ends in a BackendError.
 * The reply belongs to m_network, so the feed has to outlive a fetch under way.
 */
#include "https_update_feed.h"

#include <platform/backend_error.h>

#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace platform {

HttpsUpdateFeed::HttpsUpdateFeed(const QString& host, const QString& path) : HttpsUpdateFeed(host, path, Options{}) {}

HttpsUpdateFeed::HttpsUpdateFeed(const QString& host, const QString& path, Options options)
    : m_address(u"https://"_s + host + path, QUrl::StrictMode), m_options(std::move(options))
{
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<UpdateFeedAnswer> HttpsUpdateFeed::fetchManifest()
{
    if (!m_address.isValid() || m_address.scheme() != "https"_L1) {
        throw BackendError(u"invalid-argument"_s, u"The update manifest address is not an https address."_s);
    }
    QNetworkRequest request(m_address);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (m_options.tls) {
        request.setSslConfiguration(*m_options.tls);
    }
    // deleteLater instead of delete, since the coroutine may be resumed from within one of the
    // reply's own signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network.get(request),
                                                                        [](QNetworkReply* r) { r->deleteLater(); });
    // A body over the limit is refused as soon as its length is announced or reached.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [raw = reply.get()](qint64 received, qint64 total) {
        // total is -1 while the length is unknown; then only the received count can pass the
        // limit.
        if (received > kMaxBodyBytes || total > kMaxBodyBytes) {
            raw->setProperty("gwTooLarge", true);
            raw->abort();
        }
    });
    const bool finished = co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(m_options.timeoutMs));
    if (!finished) {
        reply->abort();
        throw BackendError(u"deadline-exceeded"_s, u"The update manifest did not arrive in time."_s);
    }
    // Checked before the status: abort() also finishes the reply, and its headers may already have
    // brought a 200.
    if (reply->property("gwTooLarge").toBool()) {
        throw BackendError(u"resource-exhausted"_s, u"The update manifest is too large."_s);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        throw BackendError(u"unavailable"_s, reply->errorString());
    }
    UpdateFeedAnswer answer;
    answer.httpStatus = status;
    // One byte past the limit tells a body of exactly 65536 bytes, which is accepted, from a
    // longer one.
    answer.body = reply->read(kMaxBodyBytes + 1);
    if (answer.body.size() > kMaxBodyBytes) {
        throw BackendError(u"resource-exhausted"_s, u"The update manifest is too large."_s);
    }
    co_return answer;
}

} // namespace platform
