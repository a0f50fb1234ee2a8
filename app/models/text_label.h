#pragma once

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

// Free text on the field. `position` is the top-left corner of the text box, normalised to 0..1;
// `fontSize` is in pixels of the play surface.
struct TextLabel {
    ElementId id;
    QString text;
    QPointF position;
    QColor color;
    double fontSize = 16.0;
    bool isDefender = false;

    TextLabel copyWith(std::optional<QString> newId = std::nullopt, std::optional<bool> newIsDefender = std::nullopt) const;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    static JsonReadResult<TextLabel> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const TextLabel&) const = default;
};
