#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// What the sign-up flow asks of its screen once the account exists. The screen answers with its
// pages; tests answer with fakes. The answer may come after the screen is gone.
class SignupPrompts {
public:
    virtual ~SignupPrompts() = default;

    // Opens the join-team screen on the code; answers once that screen is closed, whatever it
    // answered.
    virtual QCoro::Task<void> joinTeam(QString code) = 0;
};
