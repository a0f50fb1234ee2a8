#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace platform {

// A snapshot of one account of the authentication service. Changes to the account are seen only
// in later snapshots (currentUser(), reload(), the authentication-state events).
struct AuthUser {
    QString uid;
    QString email;        // empty for a guest
    QString displayName;
    QString photoUrl;
    bool isAnonymous = false;
    // Linked sign-in methods in the order they were linked: "password", "google.com", "apple.com".
    QStringList providerIds;
    bool disabled = false;
    QDateTime creationTime;
    QDateTime lastSignInTime;

    bool operator==(const AuthUser&) const = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::AuthUser)
