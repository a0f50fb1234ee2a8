#pragma once

#include <app/models/enum_traits.h>
#include <app/models/json_read_result.h>

#include <QColor>
#include <QJsonObject>
#include <QString>

namespace platform {
class Clock;
}

class JsonWriter;

// Colour of a tag. Stored by name.
enum class TagColor { yellow, orange, red, blue, purple, green };

template <>
struct EnumTraits<TagColor> {
    static constexpr std::array names{"yellow", "orange", "red", "blue", "purple", "green"};
};

// The colour a tag of this colour is drawn in.
QColor displayColor(TagColor color);

// A tag on a play, identified by its name.
struct PlayTag {
    QString name;
    TagColor color = TagColor::blue;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    // "name" is required; a "color" that is missing or not one of the names reads as blue.
    static JsonReadResult<PlayTag> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const PlayTag&) const = default;
};
