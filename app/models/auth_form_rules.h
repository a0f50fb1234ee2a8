#pragma once

#include <QString>

// The rules of the sign-in, sign-up and password-reset forms. Each answers the message a field
// shows for a value as typed, or an empty text when the value passes.
namespace auth_form_rules {

// Every "Email" field: "Please enter your email" when empty, "Please enter a valid email" without
// an "@"; whatever else is the service's to judge.
QString emailError(const QString& value);
// The password of a sign-in: "Please enter your password" when empty.
QString signInPasswordError(const QString& value);
// The password of a new account: "Please enter a password" when empty, "Password must be at least
// 6 characters" when shorter.
QString newPasswordError(const QString& value);
// Its confirmation: "Please confirm your password" when empty, "Passwords do not match" when it
// differs from `password` in any character (spaces included).
QString confirmPasswordError(const QString& value, const QString& password);

} // namespace auth_form_rules
