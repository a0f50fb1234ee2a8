/*
 * Turns passwords into Argon2id text and checks them against it through libsodium. Hashing and
 * verifying first make sure the library is initialised, then hold the password's bytes in a buffer
 * that is wiped on scope exit. A libsodium failure comes back as an empty text or false, so
 * callers must test the result.
 */
#include "password_hasher.h"

#include <sodium.h>

namespace platform {
namespace {

// Holds the UTF-8 bytes of a password and wipes them when done.
class SecretBytes {
public:
    explicit SecretBytes(const QString& text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    // A copy would share the byte buffer, and the destructor's non-const data() would then detach
    // and wipe a duplicate.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

bool sodiumReady()
{
    // sodium_init() gives 1 when already initialised, so only a negative result is a failure. The
    // static keeps either outcome for the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

PasswordHasher::Cost PasswordHasher::Cost::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::Cost PasswordHasher::Cost::minimal()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

QString PasswordHasher::hash(const QString& password) const
{
    if (!sodiumReady()) {
        return {};
    }
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), m_cost.opsLimit,
                              static_cast<size_t>(m_cost.memLimitBytes), crypto_pwhash_ALG_ARGON2ID13)
        != 0) {
        return {};
    }
    return QString::fromLatin1(out);
}

bool PasswordHasher::verify(const QString& storedHash, const QString& password)
{
    if (!sodiumReady()) {
        return false;
    }
    const QByteArray stored = storedHash.toLatin1();
    // The text needs room for its terminating nul, so a length equal to the limit is already too
    // long.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(stored.constData(), secret.data(), secret.size()) == 0;
}

bool PasswordHasher::needsRehash(const QString& storedHash) const
{
    const QByteArray stored = storedHash.toLatin1();
    // Text that libsodium cannot parse gives -1, which counts as true here too.
    return crypto_pwhash_str_needs_rehash(stored.constData(), m_cost.opsLimit,
                                          static_cast<size_t>(m_cost.memLimitBytes))
           != 0;
}

} // namespace platform
