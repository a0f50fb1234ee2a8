/*
 * Turns a caught exception into text for the user or for the log, using dynamic_cast to tell a
 * platform::BackendError from any other exception.
 */
#include "cloud_error_text.h"

#include <platform/backend_error.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace cloud_error_text {

QString messageOf(const std::exception& error)
{
    if (const auto* backend = dynamic_cast<const platform::BackendError*>(&error)) {
        return backend->message().isEmpty() ? backend->code() : backend->message();
    }
    return QString::fromUtf8(error.what());
}

QString loggable(const std::exception& error)
{
    const auto* backend = dynamic_cast<const platform::BackendError*>(&error);
    // Here the message adds nothing to the code, so the bare code is logged and masking is
    // skipped.
    if (backend != nullptr && (backend->message().isEmpty() || backend->message() == backend->code())) {
        return backend->code();
    }
    return redactEmails(QString::fromUtf8(error.what()));
}

bool isTimeout(const std::exception& error)
{
    const auto* backend = dynamic_cast<const platform::BackendError*>(&error);
    return backend != nullptr && backend->code() == "deadline-exceeded"_L1;
}

QString maskEmail(const QString& email)
{
    const qsizetype at = email.lastIndexOf(u'@');
    // Covers both a missing "@" (-1) and a leading one (0), where there is no first letter to
    // keep.
    if (at <= 0) {
        return u"***"_s;
    }
    return email.left(1) + u"***"_s + email.mid(at);
}

QString redactEmails(const QString& text)
{
    static const QRegularExpression address(uR"([^\s@<>()\[\],;:"']+@[^\s@<>()\[\],;:"']+)"_s);
    QString result;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += maskEmail(match.captured());
        last = match.capturedEnd();
    }
    // Without a match, last is still 0 and the whole text is copied unchanged.
    result += QStringView(text).mid(last);
    return result;
}

} // namespace cloud_error_text
