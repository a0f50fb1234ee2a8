#pragma once

#include <platform/documents/timestamp.h>

#include <QString>

#include <optional>

// Public upload links: an address that lets someone without an account upload game film to a
// team. The address is the web application's base address, "/#/upload/" and a 32-character token.
// None of these functions fails.

// The upload token of a public upload-link route: the whole name must be "/upload/" followed by
// exactly 32 ASCII letters or digits, optionally "/", then optionally "?" and a query without line
// breaks. Nothing for any other name, and for none.
std::optional<QString> uploadTokenFromRoute(const std::optional<QString>& routeName);

// The link's address: `webAppAddress` (the deployment's web application, without a trailing "/")
// followed by "/#/upload/" and the token.
QString uploadLinkUrl(const QString& webAppAddress, const QString& token);

// How long a link has left, as shown beside it: "expired" without an expiry or once it has passed;
// else the whole days left ("expires in 1 day", "expires in 2 days"), below one day the whole hours
// ("expires in 1 hour", "expires in 5 hours"), below one hour "expires in under an hour".
QString describeLinkExpiry(const std::optional<platform::Timestamp>& expiresAt, platform::Timestamp now);
