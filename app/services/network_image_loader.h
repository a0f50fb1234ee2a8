#pragma once

#include <platform/tls/server_trust.h>

#include <QByteArray>
#include <QImage>
#include <QNetworkAccessManager>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// Loads pictures (profile photos) from http and https addresses. Any other address, a failed or
// slow answer (15 s), a status other than 200, a body over 8 MiB or one that is not an image
// answers nothing, so that the caller shows its fallback. Nothing is logged: the address may carry
// a token. https addresses are verified against the system's certificate authorities, plus, for
// the addresses of the server `trust` names, that server's certificate; a server whose
// certificate does not pass answers nothing.
class NetworkImageLoader {
public:
    static constexpr int kTimeoutMs = 15000;
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

    explicit NetworkImageLoader(platform::ServerTrust trust = {});
    NetworkImageLoader(const NetworkImageLoader&) = delete;
    NetworkImageLoader& operator=(const NetworkImageLoader&) = delete;

    // Whether the text is an address this loader fetches: it parses, has a host, and its scheme
    // is http or https.
    static bool isLoadableAddress(const QString& text);

    QCoro::Task<std::optional<QImage>> load(QUrl address);
    // The same without decoding: the body of a good answer, which may still be no picture.
    QCoro::Task<std::optional<QByteArray>> loadBytes(QUrl address);

private:
    platform::ServerTrust m_trust;
    QNetworkAccessManager m_network;
};
