#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// A Google account chosen in the interactive sign-in, with its tokens. The tokens are secrets:
// never log or show them.
struct GoogleAccount {
    QString email;
    QString displayName;
    QString photoUrl;
    QString idToken;     // empty when Google gave none
    QString accessToken; // empty when Google gave none
};

// The interactive Google sign-in (the platform's sign-in component). The authentication service
// does not trust what it answers: the tokens go into a Google credential that the service
// verifies.
class GoogleSignInProvider {
public:
    virtual ~GoogleSignInProvider() = default;

    // False when this computer has no client set up for it, so that a sign-in could only fail.
    virtual bool isConfigured() const { return true; }

    // The chosen account, or nothing when the user cancelled. Throws platform::BackendError when
    // the sign-in cannot run (not configured: "operation-not-allowed") or fails.
    virtual QCoro::Task<std::optional<GoogleAccount>> signIn() = 0;
    // Forgets the account chosen last, so the next sign-in asks again.
    virtual QCoro::Task<void> signOut() = 0;
};

} // namespace platform
