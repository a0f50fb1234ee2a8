#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platform {

class Clock;
class RandomSource;

// The password-reset mail of the embedded authentication service: each message is a file
// ("<time>-<random>.eml", owner-only from its first byte) in the outbox folder, holding a link to
// the action page with the single-use code.
//
// A message is composed on the service's thread (it reads the clock and the random source) and
// written wherever the service stores the code, so that the two go together.
class ResetOutbox {
public:
    struct Message {
        QString fileName;
        QByteArray bytes;
    };

    // `fromAddress` is the mail's sender ("noreply@teams.example.org").
    ResetOutbox(QString directory, QString appName, QString fromAddress, qint64 codeLifetimeMs, const Clock& clock,
                RandomSource& random)
        : m_directory(std::move(directory)), m_appName(std::move(appName)), m_fromAddress(std::move(fromAddress)),
          m_codeLifetimeMs(codeLifetimeMs), m_clock(clock), m_random(random)
    {
    }

    const QString& directory() const { return m_directory; }
    const QString& fromAddress() const { return m_fromAddress; }

    // The mail for `email` with a link to `actionUrl` carrying the mode "resetPassword" and the
    // code.
    Message compose(const QString& email, const QString& code, const QUrl& actionUrl) const;
    // Writes a message into `directory` (created owner-only when missing). Throws BackendError
    // "internal-error" and leaves no file behind when it cannot. Safe on any thread.
    static void write(const QString& directory, const Message& message);

private:
    QString m_directory;
    QString m_appName;
    QString m_fromAddress;
    qint64 m_codeLifetimeMs;
    const Clock& m_clock;
    RandomSource& m_random;
};

} // namespace platform
