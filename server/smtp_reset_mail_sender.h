#pragma once

#include "server_config.h"

#include <platform/auth/reset_mail_sender.h>
#include <platform/worker_pool.h>

#include <QString>

#include <memory>
#include <optional>

namespace server {

class SmtpClient;

// The team server's password-reset mail: sent through the configured SMTP server (SmtpClient,
// STARTTLS required). With no SMTP server configured, or when it does not take the mail
// (unreachable, no STARTTLS, refused), the mail is written to the outbox folder as the embedded
// service writes it, and one log line says why:
//   "[ResetMail] No SMTP server is configured: the password-reset mail was written to the outbox as <file>"
//   "[ResetMail] The SMTP server <host:port> did not take the password-reset mail (<reason>): it was written to the outbox as <file>"
// Only when the outbox cannot be written either does send() fail ("internal-error"). Each mail
// is handed over on a thread of the sender's own ("reset-mail", at most two at once); the
// recipient, the code and the SMTP password never reach the log.
class SmtpResetMailSender final : public platform::ResetMailSender {
public:
    static constexpr int kThreads = 2;

    SmtpResetMailSender(std::optional<ServerConfig::Smtp> smtp, QString outboxDirectory);
    ~SmtpResetMailSender() override;

    QCoro::Task<void> send(QString recipient, platform::ResetOutbox::Message message) override;

private:
    std::shared_ptr<const SmtpClient> m_client; // null without an SMTP server
    QString m_outboxDirectory;
    platform::WorkerPool m_workers;
};

} // namespace server
