#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Argon2id password hashing (libsodium's crypto_pwhash_str). Hashes are self-describing text
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash") that carry their own cost and salt.
// Every method blocks for the whole computation: call them on a worker thread.
class PasswordHasher {
public:
    struct Cost {
        quint64 opsLimit = 0;
        quint64 memLimitBytes = 0;

        // libsodium's interactive setting, for production.
        static Cost interactive();
        // The smallest setting libsodium accepts, for tests only.
        static Cost minimal();
    };

    explicit PasswordHasher(Cost cost) : m_cost(cost) {}

    // The hash text, or an empty text when hashing failed (out of memory).
    QString hash(const QString& password) const;
    // Constant-time check of a password against a stored hash; false for a malformed hash.
    static bool verify(const QString& storedHash, const QString& password);
    // True when the stored hash was made with another cost than this hasher's.
    bool needsRehash(const QString& storedHash) const;

private:
    Cost m_cost;
};

} // namespace platform
