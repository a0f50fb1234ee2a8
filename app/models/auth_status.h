#pragma once

#include <app/models/enum_traits.h>

// Where the sign-in state stands; the root view picks its start screen from it. Never stored.
enum class AuthStatus {
    uninitialized,            // no authentication-state event has arrived yet
    authenticated,            // a user with an account is signed in
    authenticatedAnonymously, // a guest is signed in
    unauthenticated,          // nobody is signed in
};

template <>
struct EnumTraits<AuthStatus> {
    static constexpr std::array names{"uninitialized", "authenticated", "authenticatedAnonymously", "unauthenticated"};
};
