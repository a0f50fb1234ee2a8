#pragma once

#include <QString>

#include <optional>

// The upload token of a public upload-link route: the whole name must be "/upload/" followed by
// exactly 32 ASCII letters or digits, optionally "/", then optionally "?" and a query without line
// breaks. Nothing for any other name, and for none.
std::optional<QString> uploadTokenFromRoute(const std::optional<QString>& routeName);
