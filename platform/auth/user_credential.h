#pragma once

#include <platform/auth/auth_user.h>

#include <QString>

namespace platform {

// The answer of a sign-in, sign-up or link: the user as it is afterwards and how it got there.
struct UserCredential {
    AuthUser user;
    QString providerId; // the method used: "password", "google.com", "apple.com", or empty for a guest
    bool isNewUser = false;
};

} // namespace platform
