#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

class PostgresConnection;

// The authentication tables of the team server in PostgreSQL: accounts and their sign-in methods,
// the device session of the embedded service's shape, reset codes, failed sign-ins, the server's
// sessions with their refresh tokens (stored as SHA-256 only), and the key that signs access
// tokens (made once, so that every instance signs and checks alike).
//
// Ending sessions is one statement shared by every path that ends them (sign-out, deletion,
// disabling, a password reset, a reused refresh token): it marks the sessions ended and
// pg_notify's each on kSessionChannel as "<session id> <uid> <access expiry ms> <reason>", heard
// by every instance when the transaction commits.
class PostgresAuthSchema {
public:
    static constexpr int kVersion = 1;
    static constexpr const char* kSessionChannel = "gridwright_sessions";

    // Makes the tables (and the signing key) when they are missing, in one transaction under an
    // advisory lock, so that instances starting together do not trip over each other. False and
    // the reason when the database cannot be used or holds a newer format.
    static bool prepare(PostgresConnection& connection, QString* error);

    // Ends the live sessions of an account: parameters $1 uid, $2 end time (ms), $3 reason.
    static const char* endSessionsOfUserSql();
    // Ends one live session: parameters $1 session id, $2 end time (ms), $3 reason.
    static const char* endSessionSql();

    struct EndedSession {
        QString sessionId;
        QString uid;
        qint64 accessExpiresMs = 0;
        QString reason;
    };
    // Reads a payload of kSessionChannel; false when it is not one.
    static bool parseEnded(const QByteArray& payload, EndedSession* ended);
};

} // namespace platform
