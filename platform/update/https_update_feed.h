#pragma once

#include <platform/update/update_feed.h>

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

// The update feed of a deployment: an HTTPS GET of the manifest path on the configured host, with
// "Cache-Control: no-cache", answered within 10 s. Redirects are not followed (a redirect counts
// as an answer that is not 200), and a body larger than 64 KiB is not read: a manifest is a few
// hundred bytes.
class HttpsUpdateFeed final : public UpdateFeed {
public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;

    struct Options {
        int timeoutMs = kTimeoutMs;
        // TLS settings in place of the system's (tests trust their own certificate).
        std::optional<QSslConfiguration> tls;
    };

    // `host` is host[:port], `path` begins with "/".
    HttpsUpdateFeed(const QString& host, const QString& path);
    HttpsUpdateFeed(const QString& host, const QString& path, Options options);

    const QUrl& address() const { return m_address; }

    QCoro::Task<UpdateFeedAnswer> fetchManifest() override;

private:
    QUrl m_address;
    Options m_options;
    QNetworkAccessManager m_network;
};

} // namespace platform
