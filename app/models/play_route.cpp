/*
 * Copies routes and carries them to and from JSON. Points are written as x/y objects, enums as
 * indexes and colours as ARGB integers. The three per-segment lists share one reading routine,
 * segmentList, which gets a small function for each entry type. fromJson reads the points and the
 * route's own end mark first, because per-segment tips missing from the stored route are derived
 * from both. The first bad point or list entry fails the read with its position.
 */
#include "play_route.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>
#include <app/models/shared_decoded_values.h>


using namespace Qt::StringLiterals;

namespace {

QString entryPath(QLatin1StringView key, qsizetype index)
{
    // Names one entry in an error, such as points[2].
    return QString(key) + u'[' + QString::number(index) + u']';
}

// Reads a per-segment list: nothing for missing or null; each entry through `readEntry`, which
// answers false for an entry it refuses.
template <typename Entry, typename ReadEntry>
std::optional<QList<Entry>> segmentList(const QJsonObject& json, JsonObjectReader& reader, QLatin1StringView key,
                                        ReadEntry readEntry)
{
    const QJsonValue value = json.value(key);
    if (JsonObjectReader::isAbsent(value)) {
        return std::nullopt;
    }
    const QJsonArray items = reader.array(key);
    // Sized at once so that readEntry fills slot i in place; a refused entry drops the whole list
    // and fails the read.
    QList<Entry> result(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!readEntry(items.at(i), result[i])) {
            reader.failAt(entryPath(key, i), u"not a valid entry"_s);
            return std::nullopt;
        }
    }
    return result;
}

bool readStyle(const QJsonValue& entry, LineStyle& out)
{
    // Stored index 1 gives dashed. An entry that yields no style is refused, and `out` then keeps
    // its value.
    const std::optional<qint64> index = JsonObjectReader::integerOf(entry);
    const std::optional<LineStyle> style = index ? enumFromIndex<LineStyle>(*index) : std::nullopt;
    if (style) {
        out = *style;
    }
    return style.has_value();
}

// A null entry is no end mark.
bool readTip(const QJsonValue& entry, std::optional<LineTip>& out)
{
    if (entry.isNull()) {
        out.reset();
        return true;
    }
    // An empty `out` means refusal here but "no end mark" in the null branch above, so callers
    // must go by the returned bool.
    const std::optional<qint64> index = JsonObjectReader::integerOf(entry);
    out = index ? enumFromIndex<LineTip>(*index) : std::nullopt;
    return out.has_value();
}

// A null entry is the route's own colour.
bool readColor(const QJsonValue& entry, std::optional<QColor>& out)
{
    if (entry.isNull()) {
        out.reset();
        return true;
    }
    // Read as 64 bits because opaque colours exceed a signed 32-bit integer: 0xFF000000 is
    // 4278190080.
    const std::optional<qint64> argb = JsonObjectReader::integerOf(entry);
    if (!argb) {
        return false;
    }
    out = JsonObjectReader::colorFromArgb(*argb);
    return true;
}

} // namespace

PlayRoute PlayRoute::copyWith(std::optional<QString> newId, std::optional<QString> newPlayerId) const
{
    PlayRoute copy = *this;
    if (newId) {
        copy.id = std::move(*newId);
    }
    if (newPlayerId) {
        copy.playerId = std::move(*newPlayerId);
    }
    return copy;
}

void PlayRoute::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("playerId"_L1, playerId);
    writer.key("points"_L1);
    writer.beginArray();
    for (const QPointF& point : points) {
        writer.beginObject();
        writer.realField("x"_L1, point.x());
        writer.realField("y"_L1, point.y());
        writer.endObject();
    }
    writer.endArray();
    writer.integerField("color"_L1, color.rgba());
    writer.integerField("lineStyle"_L1, enumIndex(lineStyle));
    // The last segment's tip overrides the route's own, so the two keys agree in the output. With
    // lineTip arrow and segmentTips {arrow, none}, 0 is written, and the route reads back with
    // lineTip none.
    LineTip writtenTip = lineTip;
    if (segmentTips && !segmentTips->isEmpty()) {
        writtenTip = segmentTips->constLast().value_or(LineTip::none);
    }
    writer.integerField("lineTip"_L1, enumIndex(writtenTip));
    writer.realField("strokeWidth"_L1, strokeWidth);

    writer.key("segmentStyles"_L1);
    // An absent list is written as null and an empty one as an empty array, which segmentList
    // tells apart when reading.
    if (segmentStyles) {
        writer.beginArray();
        for (LineStyle style : *segmentStyles) {
            writer.integer(enumIndex(style));
        }
        writer.endArray();
    } else {
        writer.null();
    }

    writer.key("segmentTips"_L1);
    if (segmentTips) {
        writer.beginArray();
        for (const std::optional<LineTip>& tip : *segmentTips) {
            if (tip) {
                writer.integer(enumIndex(*tip));
            } else {
                writer.null();
            }
        }
        writer.endArray();
    } else {
        writer.null();
    }

    writer.key("segmentColors"_L1);
    if (segmentColors) {
        writer.beginArray();
        for (const std::optional<QColor>& segmentColor : *segmentColors) {
            if (segmentColor) {
                writer.integer(segmentColor->rgba());
            } else {
                writer.null();
            }
        }
        writer.endArray();
    } else {
        writer.null();
    }
    writer.endObject();
}

QJsonObject PlayRoute::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<PlayRoute> PlayRoute::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    PlayRoute route;
    route.id = reader.requiredText("id"_L1);
    route.playerId = reader.requiredText("playerId"_L1);

    const QJsonArray points = reader.requiredArray("points"_L1);
    route.points.reserve(points.size());
    // Skipped altogether when an earlier field has already failed, and left at the first bad
    // point.
    for (qsizetype i = 0; i < points.size() && !reader.failed(); ++i) {
        const QJsonValue point = points.at(i);
        if (!point.isObject()) {
            reader.failAt(entryPath("points"_L1, i), u"not an object"_s);
            break;
        }
        // Each point gets its own reader, so that an error in x or y can be reported under the
        // point's position.
        JsonObjectReader pointReader(point.toObject(), reader.clock());
        const double x = pointReader.requiredNumber("x"_L1);
        const double y = pointReader.requiredNumber("y"_L1);
        if (pointReader.failed()) {
            reader.failNested(entryPath("points"_L1, i), pointReader.error());
            break;
        }
        route.points.append(QPointF(x, y));
    }

    route.color = reader.requiredColor("color"_L1);
    // lineType counts only when lineStyle is missing or null; with both present lineStyle wins,
    // and with neither the style is solid.
    const QLatin1StringView styleKey =
        JsonObjectReader::isAbsent(json.value("lineStyle"_L1)) ? "lineType"_L1 : "lineStyle"_L1;
    route.lineStyle = reader.indexEnum(styleKey, LineStyle::solid);
    route.lineTip = reader.indexEnum("lineTip"_L1, LineTip::arrow);
    route.strokeWidth = reader.number("strokeWidth"_L1, 3.0);

    route.segmentStyles = segmentList<LineStyle>(json, reader, "segmentStyles"_L1, readStyle);
    route.segmentTips = segmentList<std::optional<LineTip>>(json, reader, "segmentTips"_L1, readTip);
    route.segmentColors = segmentList<std::optional<QColor>>(json, reader, "segmentColors"_L1, readColor);

    // Routes stored before per-segment tips keep their end mark on the last segment.
    if (!route.segmentTips && route.points.size() >= 2) {
        // Four points make three tips: with an arrow they become none, none, arrow. The size check
        // above matters because fewer than two points leave no segment, and last() needs a
        // non-empty list.
        QList<std::optional<LineTip>> tips(route.points.size() - 1);
        if (route.lineTip != LineTip::none) {
            tips.last() = route.lineTip;
        }
        route.segmentTips = std::move(tips);
    }
    // Comes after the missing tips are filled in, so that derived lists pass through
    // shared_decoded_values as well as stored ones.
    if (route.segmentStyles) {
        route.segmentStyles = shared_decoded_values::styles(std::move(*route.segmentStyles));
    }
    if (route.segmentTips) {
        route.segmentTips = shared_decoded_values::tips(std::move(*route.segmentTips));
    }
    return reader.finish(std::move(route));
}
