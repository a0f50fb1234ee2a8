#pragma once

#include <QString>

#include <optional>

// Team join codes as people type them: six characters of an alphabet without look-alikes (no I,
// O, 0 or 1), stored and sent without a separator and shown with a dash after the third
// ("ABC-DEF"). None of these functions fails.

// The 32 characters a join code is made of.
inline constexpr char kTeamCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The text in upper case with every character outside A to Z and 0 to 9 removed.
QString normalizeTeamCode(const QString& text);

// True exactly when the text has 6 characters, each in the code alphabet. Does not normalise.
bool isValidTeamCode(const QString& code);

// The validator of optional code fields: nothing for a value that is empty once normalised (or
// none) and for a valid code; "Team codes are 6 letters/numbers, e.g. ABC-DEF" otherwise.
std::optional<QString> optionalTeamCodeError(const std::optional<QString>& value);

// A code of 6 characters as its first three, "-" and its last three; any other length unchanged.
QString formatTeamCode(const QString& code);
