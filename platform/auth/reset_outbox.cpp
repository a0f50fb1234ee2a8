/*
 * Composes the reset mail as complete message bytes and, as a separate step, stores such a message
 * as a file. Composing takes the time, the random part of the name and the link from the object's
 * state and touches no disk; writing is static and needs only the folder and the finished message.
 * That split lets the two steps run on different threads.
 */
#include "reset_outbox.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/random_source.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace platform {

ResetOutbox::Message ResetOutbox::compose(const QString& email, const QString& code, const QUrl& actionUrl) const
{
    QUrl link = actionUrl;
    // Starts from the address's own query, so parameters it already has are kept ahead of the two
    // added here.
    QUrlQuery query(link);
    query.addQueryItem(u"mode"_s, u"resetPassword"_s);
    query.addQueryItem(u"oobCode"_s, code);
    link.setQuery(query);

    const QDateTime now = m_clock.now();
    // Names sort by time, and 4 random bytes, written as 8 hex digits, tell apart messages from
    // the same millisecond.
    const QString fileName = now.toString(u"yyyyMMdd-HHmmss-zzz"_s) + u'-'
                             + QString::fromLatin1(m_random.bytes(4).toHex()) + u".eml"_s;
    // Whole minutes, rounded down: 90000 ms is announced as 1 minute.
    const qint64 minutes = m_codeLifetimeMs / 60000;
    const QString text =
        u"From: %1 <%6>\r\n"
        u"To: %2\r\n"
        u"Subject: Reset your password for %1\r\n"
        u"Date: %3\r\n"
        u"MIME-Version: 1.0\r\n"
        u"Content-Type: text/plain; charset=utf-8\r\n"
        u"Content-Transfer-Encoding: 8bit\r\n"
        u"\r\n"
        u"Hello,\r\n"
        u"\r\n"
        u"Follow this link to reset your %1 password for your %2 account.\r\n"
        u"\r\n"
        u"%4\r\n"
        u"\r\n"
        u"The link works once and expires in %5 minutes.\r\n"
        u"\r\n"
        u"If you didn't ask to reset your password, you can ignore this email.\r\n"
        u"\r\n"
        u"Thanks,\r\n"
        u"\r\n"
        u"Your %1 team\r\n"_s
            // One pass: a "%" in the address must not be taken for a placeholder.
            .arg(m_appName, email, now.toString(Qt::RFC2822Date), link.toString(QUrl::FullyEncoded),
                 QString::number(minutes), m_fromAddress);
    return Message{fileName, text.toUtf8()};
}

void ResetOutbox::write(const QString& directory, const Message& message)
{
    if (!QDir().mkpath(directory)) {
        failBackend(u"internal-error"_s, u"Cannot create the outbox folder %1."_s.arg(directory));
    }
    // Applies to an existing folder too, so wider permissions are narrowed at each write.
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // NewOnly makes opening fail if the name is taken, so an earlier message is not overwritten.
    QFile file(QDir(directory).filePath(message.fileName));
    // The message holds a live reset code: readable by the owner only from its first byte.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        failBackend(u"internal-error"_s, u"Cannot write the reset message: %1"_s.arg(file.errorString()));
    }
    // Writes are buffered, so a full disk may show only at the flush.
    if (file.write(message.bytes) != message.bytes.size() || !file.flush()) {
        // Read before close() and remove(), which can reset the error text.
        const QString reason = file.errorString();
        file.close();
        file.remove();
        failBackend(u"internal-error"_s, u"Cannot write the reset message: %1"_s.arg(reason));
    }
    file.close();
}

} // namespace platform
