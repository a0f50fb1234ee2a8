#pragma once

#include <app/models/element_id.h>
#include <app/models/json_read_result.h>
#include <app/models/play_enums.h>

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace platform {
class Clock;
}

class JsonWriter;

// A route or block: a polyline from its player's marker, in drawing order. Segment i joins points
// i and i+1. Entry i of a per-segment list belongs to segment i; a segment beyond a list's end, or
// any segment when the list is absent, takes the route's `lineStyle` and `color`, and only the
// last segment takes the route's `lineTip`. A none entry of `segmentTips` means no end mark; a none
// entry of `segmentColors` means the route's `color`.
struct PlayRoute {
    ElementId id;
    ElementId playerId;
    QList<QPointF> points;
    QColor color;
    LineStyle lineStyle = LineStyle::solid;
    LineTip lineTip = LineTip::arrow;
    double strokeWidth = 3.0;
    std::optional<QList<LineStyle>> segmentStyles;
    std::optional<QList<std::optional<LineTip>>> segmentTips;
    std::optional<QList<std::optional<QColor>>> segmentColors;

    // A copy with the given identifier and player; points and per-segment lists are its own.
    PlayRoute copyWith(std::optional<QString> newId = std::nullopt, std::optional<QString> newPlayerId = std::nullopt) const;

    // "lineTip" is written as the last per-segment tip when `segmentTips` is present and not empty
    // (0 for a none entry), else as `lineTip`.
    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    // "lineStyle" falls back to the older "lineType". A route of two or more points stored without
    // "segmentTips" gets per-segment tips that keep its end mark on the last segment.
    static JsonReadResult<PlayRoute> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const PlayRoute&) const = default;
};
