#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The side a play of the film belongs to: "O" (offense), "D" (defense) or "ST" (special teams).

// The stored value when it is exactly one of the three side codes; nothing for any other value,
// of whatever kind (reading a side never fails).
std::optional<QString> cutSideOf(const QVariant& stored);
