#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QVariantMap>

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

// A team's join code (document teamCodes/{code}), made by the backend's "createTeamCode".
struct TeamCode {
    static constexpr int kDefaultMaxUses = 35;

    QString code;
    qint64 uses = 0;
    qint64 maxUses = kDefaultMaxUses;

    // The code as shown ("ABC-DEF").
    QString formatted() const { return formatTeamCode(code); }

    // Also checks the kinds of "teamId" and "createdBy" (text), "active" (a boolean) and
    // "createdAt" (a timestamp), which are read and not kept.
    static DocumentReadResult<TeamCode> fromDoc(const QString& id, const QVariantMap& data);
};
