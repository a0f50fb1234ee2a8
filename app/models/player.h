#pragma once

#include <app/models/enum_traits.h>
#include <app/models/element_id.h>
#include <app/models/json_read_result.h>

#include <QColor>
#include <QJsonObject>
#include <QPointF>
#include <QString>

#include <optional>

namespace platform {
class Clock;
}

class JsonWriter;

// Role of a player. Stored by index.
enum class PlayerPosition { quarterback, receiver, runningBack, center, offensiveLine, defender };

// Shape of a player's marker. Stored by name.
enum class PlayerShape { circle, square, oval, diamond };

// Leverage shade drawn on one half of a player's marker. Stored by name.
enum class PlayerShade { none, left, right };

template <>
struct EnumTraits<PlayerPosition> {
    static constexpr std::array names{"quarterback", "receiver", "runningBack", "center", "offensiveLine", "defender"};
};

template <>
struct EnumTraits<PlayerShape> {
    static constexpr std::array names{"circle", "square", "oval", "diamond"};
};

template <>
struct EnumTraits<PlayerShade> {
    static constexpr std::array names{"none", "left", "right"};
};

// A player marker. `position` is the marker's centre, normalised to 0..1 of the play surface.
// Creators give every field (designated initialisers).
struct Player {
    ElementId id;
    QPointF position;
    QColor color;
    QString label;
    PlayerPosition playerPosition = PlayerPosition::quarterback;
    bool isOffense = true;
    bool isDefender = false;
    PlayerShape shape = PlayerShape::circle;
    PlayerShade shade = PlayerShade::none;

    // A copy with the given identifier and defender flag; every other field taken over.
    Player copyWith(std::optional<QString> newId = std::nullopt, std::optional<bool> newIsDefender = std::nullopt) const;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    static JsonReadResult<Player> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const Player&) const = default;
};
