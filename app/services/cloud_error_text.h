#pragma once

#include <QString>

#include <exception>

// Texts of cloud failures for the user and for the log. The log never receives a user's full
// e-mail address: addresses inside any logged text are masked ("c***@example.com").
namespace cloud_error_text {

// The message of a failure as a person reads it: a backend failure's message without its code,
// any other failure's what().
QString messageOf(const std::exception& error);
// The failure as the log shows it (a backend failure with its code), with e-mail addresses masked.
QString loggable(const std::exception& error);
// True for a failure that means the cloud did not answer in time.
bool isTimeout(const std::exception& error);

// "coach@example.com" -> "c***@example.com"; text without "@" -> "***".
QString maskEmail(const QString& email);
// The text with every e-mail address in it masked.
QString redactEmails(const QString& text);

} // namespace cloud_error_text
