/*
 * Checks single form fields without keeping state, testing for emptiness first so that an
 * untouched field gets its own message rather than a format or mismatch one.
 */
#include "auth_form_rules.h"

using namespace Qt::StringLiterals;

namespace auth_form_rules {

namespace {

// The message in newPasswordError spells this number out, so the two must change together.
constexpr qsizetype kMinNewPasswordLength = 6;

} // namespace

QString emailError(const QString& value)
{
    if (value.isEmpty()) {
        return u"Please enter your email"_s;
    }
    if (!value.contains(u'@')) {
        return u"Please enter a valid email"_s;
    }
    return {};
}

QString signInPasswordError(const QString& value)
{
    return value.isEmpty() ? u"Please enter your password"_s : QString();
}

QString newPasswordError(const QString& value)
{
    if (value.isEmpty()) {
        return u"Please enter a password"_s;
    }
    // Counts UTF-16 units and trims nothing, so six spaces pass.
    if (value.size() < kMinNewPasswordLength) {
        return u"Password must be at least 6 characters"_s;
    }
    return {};
}

QString confirmPasswordError(const QString& value, const QString& password)
{
    if (value.isEmpty()) {
        return u"Please confirm your password"_s;
    }
    if (value != password) {
        return u"Passwords do not match"_s;
    }
    return {};
}

} // namespace auth_form_rules
