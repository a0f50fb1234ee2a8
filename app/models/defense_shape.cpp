/*
 * Copies defensive shapes and converts them to and from JSON. writeJson is the single definition
 * of the written form, and toJson goes through it. fromJson reads the same keys, so a key changed
 * on one side must be changed on the other.
 */
#include "defense_shape.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>


using namespace Qt::StringLiterals;

DefenseShape DefenseShape::copyWith(std::optional<QString> newId, std::optional<bool> newIsDefender) const
{
    DefenseShape copy = *this;
    if (newId) {
        copy.id = std::move(*newId);
    }
    if (newIsDefender) {
        copy.isDefender = *newIsDefender;
    }
    return copy;
}

void DefenseShape::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.realField("positionX"_L1, position.x());
    writer.realField("positionY"_L1, position.y());
    // Stored as the enumerator's index, so reordering ShapeType or inserting a value in the middle
    // would change the meaning of shapes already saved.
    writer.integerField("shapeType"_L1, enumIndex(shapeType));
    writer.integerField("color"_L1, color.rgba());
    writer.realField("size"_L1, size);
    writer.field("label"_L1, label);
    writer.optionalRealField("zoneWidth"_L1, zoneWidth);
    writer.optionalRealField("zoneHeight"_L1, zoneHeight);
    writer.booleanField("isDefender"_L1, isDefender);
    writer.endObject();
}

QJsonObject DefenseShape::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<DefenseShape> DefenseShape::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    DefenseShape shape;
    shape.id = reader.requiredText("id"_L1);
    // Both coordinates are read into locals because C++ does not fix the order in which arguments
    // are evaluated; this way positionX is read before positionY.
    const double x = reader.requiredNumber("positionX"_L1);
    const double y = reader.requiredNumber("positionY"_L1);
    shape.position = QPointF(x, y);
    shape.shapeType = reader.indexEnum("shapeType"_L1, ShapeType::circle);
    shape.color = reader.requiredColor("color"_L1);
    // The fallback repeats the member's default in the header, so the two need to change together.
    shape.size = reader.number("size"_L1, 36.0);
    shape.label = reader.text("label"_L1, QString());
    shape.zoneWidth = reader.optionalNumber("zoneWidth"_L1);
    shape.zoneHeight = reader.optionalNumber("zoneHeight"_L1);
    shape.isDefender = reader.boolean("isDefender"_L1, false);
    return reader.finish(std::move(shape));
}
