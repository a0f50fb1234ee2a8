/*
 * Delivers a password-reset mail by SMTP and falls back to a file in the outbox folder. send()
 * packs both attempts into one job for the worker threads, because the SMTP exchange blocks; the
 * job answers with a log line, or with an empty text when the SMTP server took the mail, and the
 * line is logged after the wait.
 */
#include "smtp_reset_mail_sender.h"

#include "smtp_client.h"

#include <platform/backend_error.h>
#include <platform/log.h>

#include <QDir>

using namespace Qt::StringLiterals;

namespace server {

SmtpResetMailSender::SmtpResetMailSender(std::optional<ServerConfig::Smtp> smtp, QString outboxDirectory)
    : m_client(smtp ? std::make_shared<const SmtpClient>(std::move(*smtp)) : nullptr),
      m_outboxDirectory(std::move(outboxDirectory)), m_workers(u"reset-mail"_s, kThreads)
{
}

SmtpResetMailSender::~SmtpResetMailSender() = default;

QCoro::Task<void> SmtpResetMailSender::send(QString recipient, platform::ResetOutbox::Message message)
{
    // Answers the log line for a mail that went to the outbox, empty for one the SMTP server took.
    auto deliver = [client = m_client, folder = m_outboxDirectory, recipient = std::move(recipient),
                    message = std::move(message)]() -> QString {
        QString why;
        // The job works on its own copies of the client pointer, folder, recipient and message,
        // and so reads no member of the sender.
        if (client) {
            const QString failure = client->send(recipient, message.bytes);
            if (failure.isEmpty()) {
                return {};
            }
            why = u"The SMTP server %1 did not take the password-reset mail (%2): it was"_s.arg(client->serverName(),
                                                                                               failure);
        } else {
            why = u"No SMTP server is configured: the password-reset mail was"_s;
        }
        try {
            platform::ResetOutbox::write(folder, message);
        } catch (const platform::BackendError& error) {
            // Both causes go into this error, since the log line further down is not reached when
            // neither way worked.
            platform::failBackend(u"internal-error"_s, why + u" not written to the outbox either: "_s + error.message());
        }
        return u"[ResetMail] "_s + why + u" written to the outbox as "_s + QDir(folder).filePath(message.fileName);
    };
    const QString line = co_await m_workers.run(std::move(deliver));
    if (!line.isEmpty()) {
        platform::logLine(line);
    }
}

} // namespace server
