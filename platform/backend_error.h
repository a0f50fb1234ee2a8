#pragma once

#include <QString>
#include <QVariantMap>

#include <exception>

namespace platform {

// A failure of an embedded backend service (documents, authentication, functions, storage),
// carrying the hosted service's error code ("not-found", "permission-denied", "wrong-password",
// ...), a message and optional details. It travels through co_await to the caller.
class BackendError : public std::exception {
public:
    BackendError(QString code, QString message, QVariantMap details = {})
        : m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details)),
          m_what((m_code + u": " + m_message).toUtf8())
    {
    }

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QVariantMap& details() const { return m_details; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QVariantMap m_details;
    QByteArray m_what;
};

// Throws BackendError(code, message): for services whose operations fail in many places.
[[noreturn]] inline void failBackend(const QString& code, const QString& message)
{
    throw BackendError(code, message);
}

} // namespace platform
