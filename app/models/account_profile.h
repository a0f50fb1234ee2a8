#pragma once

#include <QString>

#include <optional>

// The texts of the account page that need no window: the avatar's letters and the lines of the
// profile and cloud sync cards.
namespace account_profile {

// The avatar's letters: from the display name (the first letters of its first two space-separated
// parts, or its first letter), else from the e-mail, else "G"; upper case.
QString initialsFor(const std::optional<QString>& displayName, const std::optional<QString>& email);

// The display name, or "No name set" when there is none (or it is empty).
QString nameText(const std::optional<QString>& displayName);
bool hasName(const std::optional<QString>& displayName);

// The e-mail, else "Guest Account" for a guest, else "No email".
QString emailText(const std::optional<QString>& email, bool guest);

// "Your plays are synced to the cloud" with sync on, "Enable to sync plays across devices" off.
QString syncStatusText(bool syncOn);

} // namespace account_profile
