#pragma once

#include <app/models/element_id.h>
#include <app/models/json_read_result.h>
#include <app/models/play_enums.h>

#include <QColor>
#include <QJsonObject>
#include <QPointF>
#include <QString>

#include <optional>

namespace platform {
class Clock;
}

class JsonWriter;

// A defensive symbol or zone. `position` is the shape's centre, normalised to 0..1; `size` is the
// width and height in pixels of the box it is drawn in; `zoneWidth` and `zoneHeight` are the box of
// a resized zone (nothing means `size`).
struct DefenseShape {
    ElementId id;
    QPointF position;
    ShapeType shapeType = ShapeType::circle;
    QColor color;
    double size = 36.0;
    QString label;
    std::optional<double> zoneWidth;
    std::optional<double> zoneHeight;
    bool isDefender = false;

    DefenseShape copyWith(std::optional<QString> newId = std::nullopt, std::optional<bool> newIsDefender = std::nullopt) const;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    static JsonReadResult<DefenseShape> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const DefenseShape&) const = default;
};
