/*
 * Checks the messages that the sign-in and sign-up form rules give for what a user typed, where an
 * empty message means the value is accepted. Each test sends a table of inputs through one or two
 * rules and adds the input to the failure text. The rules take plain strings and need no form,
 * window or account.
 */
#include <app/models/auth_form_rules.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AuthFormRules, EmailRule)
{
    // An "@" anywhere is enough here, so even "@" alone passes. A single space is not treated as
    // empty: it gets the message for an invalid address.
    const struct {
        QString value;
        QString message;
    } cases[] = {
        {QString(), u"Please enter your email"_s},
        {u"coach"_s, u"Please enter a valid email"_s},
        {u"coach@"_s, QString()},
        {u"@"_s, QString()},
        {u"  coach@example.com  "_s, QString()},
        {u" "_s, u"Please enter a valid email"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(auth_form_rules::emailError(c.value), c.message) << c.value.toStdString();
    }
}

TEST(AuthFormRules, PasswordRulesOfSignInAndSignUp)
{
    // The length limit holds only for a new password: "12345" can sign in but cannot open an
    // account, and six characters pass both.
    const struct {
        QString password;
        QString signIn;
        QString newAccount;
    } cases[] = {
        {QString(), u"Please enter your password"_s, u"Please enter a password"_s},
        {u"1"_s, QString(), u"Password must be at least 6 characters"_s},
        {u"12345"_s, QString(), u"Password must be at least 6 characters"_s},
        {u"123456"_s, QString(), QString()},
        // Spaces count as characters; nothing is trimmed from a password.
        {u"      "_s, QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(auth_form_rules::signInPasswordError(c.password), c.signIn) << c.password.toStdString();
        EXPECT_EQ(auth_form_rules::newPasswordError(c.password), c.newAccount) << c.password.toStdString();
    }
}

TEST(AuthFormRules, ConfirmationMustEqualThePasswordExactly)
{
    // Emptiness is decided before equality, so two empty strings match and still ask for a
    // confirmation.
    const struct {
        QString confirmation;
        QString password;
        QString message;
    } cases[] = {
        {QString(), u"secret1"_s, u"Please confirm your password"_s},
        {QString(), QString(), u"Please confirm your password"_s},
        {u"secret1"_s, u"secret1"_s, QString()},
        {u"secret1 "_s, u"secret1"_s, u"Passwords do not match"_s},
        {u"Secret1"_s, u"secret1"_s, u"Passwords do not match"_s},
        {u"secret1"_s, QString(), u"Passwords do not match"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(auth_form_rules::confirmPasswordError(c.confirmation, c.password), c.message)
            << c.confirmation.toStdString() << " / " << c.password.toStdString();
    }
}
