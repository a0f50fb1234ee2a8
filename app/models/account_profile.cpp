/*
 * Works out the fallback texts of the account page from optional values, treating an empty string
 * like a missing one throughout.
 */
#include "account_profile.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace account_profile {

QString initialsFor(const std::optional<QString>& displayName, const std::optional<QString>& email)
{
    // A display name decides the result alone; the e-mail is not consulted even when the name
    // holds only spaces.
    if (displayName && !displayName->isEmpty()) {
        const QStringList parts = displayName->split(u' ');
        if (parts.size() >= 2) {
            // An empty part (two spaces in a row, a leading space) gives no letter.
            const QString first = parts.at(0).left(1);
            const QString second = parts.at(1).left(1);
            const QString letters = (first + second).toUpper();
            if (!letters.trimmed().isEmpty()) {
                return letters.trimmed();
            }
            // Reached when the first two parts are both empty: "  Ann" splits into "", "" and
            // "Ann", so the letters come from the trimmed name and give "A". A name of spaces
            // alone ends at "G".
            const QString anyLetter = displayName->trimmed().left(1).toUpper();
            return anyLetter.isEmpty() ? u"G"_s : anyLetter;
        }
        // No space in the name, so there is one part: "ann" gives "A".
        return displayName->left(1).toUpper();
    }
    if (email && !email->isEmpty()) {
        return email->left(1).toUpper();
    }
    return u"G"_s;
}

bool hasName(const std::optional<QString>& displayName)
{
    return displayName && !displayName->isEmpty();
}

QString nameText(const std::optional<QString>& displayName)
{
    return hasName(displayName) ? *displayName : u"No name set"_s;
}

QString emailText(const std::optional<QString>& email, bool guest)
{
    if (email && !email->isEmpty()) {
        return *email;
    }
    return guest ? u"Guest Account"_s : u"No email"_s;
}

QString syncStatusText(bool syncOn)
{
    return syncOn ? u"Your plays are synced to the cloud"_s : u"Enable to sync plays across devices"_s;
}

} // namespace account_profile
