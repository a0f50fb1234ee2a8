#pragma once

#include <platform/auth/reset_outbox.h>

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {

// Where the authentication service hands a password-reset mail it has composed, when the mail is
// to go anywhere but the outbox file that the service writes by itself (the team server sends it
// over SMTP). The mail's code is stored before send() is called; when send() fails, the service
// withdraws the code, so that a code nobody was told about never stays usable.
class ResetMailSender {
public:
    virtual ~ResetMailSender() = default;

    // Delivers `message` to `recipient` (an address the service has checked) or throws
    // BackendError when it went nowhere. Answers on the event loop of the calling thread.
    virtual QCoro::Task<void> send(QString recipient, ResetOutbox::Message message) = 0;
};

} // namespace platform
