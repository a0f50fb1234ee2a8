#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The user an asynchronous playbook operation started for: the user id (none while nobody is
// signed in) and the generation of the user it was taken in. Every change of user advances the
// generation, which makes every older scope stale: an operation holding one stops at its next wait
// and writes nothing more, so one user's playbook never lands under another user's keys.
struct UserScope {
    quint64 generation = 0;
    std::optional<QString> uid;
};
