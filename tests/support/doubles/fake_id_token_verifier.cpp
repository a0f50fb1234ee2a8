/*
 * Reads and writes plain tokens of four fields joined by semicolons, so tests can make an identity
 * without any signing.
 */
#include "fake_id_token_verifier.h"

#include <platform/backend_error.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace platform {

QCoro::Task<VerifiedIdentity> FakeIdTokenVerifier::verify(QString idToken, QString expectedNonce)
{
    const QStringList parts = idToken.split(u';');
    if (idToken == u"forged"_s || parts.value(0).isEmpty()) {
        throw BackendError(u"invalid-credential"_s, u"refused"_s);
    }
    // An empty expected nonce skips this check. Otherwise a token with fewer fields, such as
    // "u1;mail;Ann", is refused, since value(3) then gives an empty string.
    if (!expectedNonce.isEmpty() && parts.value(3) != expectedNonce) {
        throw BackendError(u"invalid-credential"_s, u"nonce mismatch"_s);
    }
    co_return VerifiedIdentity{parts.value(0), parts.value(1), true, parts.value(2), {}};
}

QString fakeIdToken(const QString& subject, const QString& email, const QString& name, const QString& nonce)
{
    return QStringList{subject, email, name, nonce}.join(u';');
}

} // namespace platform
