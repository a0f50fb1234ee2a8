#pragma once

#include <engine/method_channel.h>
#include <engine/method_outcome.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <exception>

// A failure the host reported for a call on one of its channels (or the channel's own failure:
// no handler, an answer that could not be decoded): the error code and message of the answer.
class HostChannelError : public std::exception {
public:
    HostChannelError(QString code, QString message);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// Calls `method` on the channel and completes with the host's answer, whatever it is; the answer
// arrives on the event loop.
QCoro::Task<engine::MethodOutcome> callHostMethod(engine::MethodChannel channel, QString method, QVariant arguments = {});

// The value of a successful answer; a HostChannelError for an error or a method the host lacks.
QCoro::Task<QVariant> callHostMethodValue(engine::MethodChannel channel, QString method, QVariant arguments = {});
