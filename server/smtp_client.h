#pragma once

#include "server_config.h"

#include <QByteArray>
#include <QString>

namespace server {

// Hands one message to an SMTP server with libcurl: STARTTLS is required before anything else is
// said (a server that does not offer it, or whose certificate does not verify for its host, gets
// nothing, and neither login nor message is sent), then the login when one is configured, the
// envelope and the message. Blocking: call it on a worker thread; each call uses a handle of its
// own, so calls may run at once. The password never reaches an answer or a log.
class SmtpClient {
public:
    // Connecting may take this long; the whole exchange at most `kTransferTimeoutMs`.
    static constexpr long kConnectTimeoutMs = 10'000;
    static constexpr long kTransferTimeoutMs = 60'000;

    // Readies libcurl for the process; call on the main thread before any send().
    explicit SmtpClient(ServerConfig::Smtp settings);

    // Sends `message` (CRLF lines, headers first) to `recipient`. Answers empty when the server
    // took it, else the reason in one line ("Couldn't connect to server: ...").
    QString send(const QString& recipient, const QByteArray& message) const;

    // "host:port", for log lines.
    QString serverName() const;

private:
    ServerConfig::Smtp m_settings;
};

} // namespace server
