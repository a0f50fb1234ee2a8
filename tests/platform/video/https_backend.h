#pragma once

#include <platform/server/http_endpoint.h>
#include <platform/server/loopback_http_server.h>
#include <platform/tls/server_trust.h>
#include <tests/platform/video/video_test_support.h>
#include <tests/support/test_certificate.h>

#include <QString>
#include <QUrl>

#include <optional>

namespace video_testing {

// Moves the backend's server to HTTPS, as a team server serves, showing `certificate` (stopped
// and started again, on a free port): every address it hands out from then on is https. False,
// with the reason, when it cannot listen.
inline bool serveOverHttps(VideoBackend& backend, const testing_support::TestCertificate& certificate, QString* error)
{
    platform::LoopbackHttpServer& server = backend.app().server();
    server.stop();
    platform::HttpEndpoint endpoint;
    endpoint.tls = certificate.serverTls();
    server.setEndpoint(endpoint);
    return server.start(0, error);
}

// The trust of the backend's server (its https base) in `certificate`.
inline std::optional<platform::ServerTrust> trustOf(VideoBackend& backend, const testing_support::TestCertificate& certificate)
{
    QUrl base = backend.app().server().baseUrl();
    base.setPath(QStringLiteral("/"));
    return platform::ServerTrust::make(base, certificate.pem());
}

} // namespace video_testing
