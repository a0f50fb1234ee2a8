#pragma once

#include <QString>

#include <functional>

namespace platform {

// Who is making a backend call: the signed-in user, or nobody. Services that check access
// (document rules, callable functions, file storage) receive it with every call and never trust
// anything else the caller says about itself.
struct Caller {
    QString uid;
    QString email;
    bool isAnonymous = false;
    // The account's display name (may be empty), for what the backend makes in the user's name.
    QString displayName;

    bool isSignedIn() const { return !uid.isEmpty(); }
    static Caller nobody() { return Caller(); }
};

// Answers the caller at the moment of a call (normally the authentication service's current user).
using CallerProvider = std::function<Caller()>;

} // namespace platform
