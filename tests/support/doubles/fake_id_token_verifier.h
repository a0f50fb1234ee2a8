#pragma once

#include <platform/auth/id_token_verifier.h>

namespace platform {

// Stands in for an identity provider's token check. Tokens read "subject;email;name;nonce";
// "forged" and anything without a subject are refused ("invalid-credential"), as is a nonce other
// than the expected one. fakeIdToken() writes such a token.
class FakeIdTokenVerifier final : public IdTokenVerifier {
public:
    QCoro::Task<VerifiedIdentity> verify(QString idToken, QString expectedNonce) override;
};

QString fakeIdToken(const QString& subject, const QString& email, const QString& name = {}, const QString& nonce = {});

} // namespace platform
