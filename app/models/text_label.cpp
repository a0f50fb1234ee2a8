/*
 * Copies a text label with some members changed and carries it to and from JSON. The position
 * travels as two separate numbers, and the keys written and read must stay the same on both sides.
 */
#include "text_label.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>


using namespace Qt::StringLiterals;

TextLabel TextLabel::copyWith(std::optional<QString> newId, std::optional<bool> newIsDefender) const
{
    // An argument left out keeps the member, so a newIsDefender of false is not the same as none:
    // it clears the flag.
    TextLabel copy = *this;
    if (newId) {
        copy.id = std::move(*newId);
    }
    if (newIsDefender) {
        copy.isDefender = *newIsDefender;
    }
    return copy;
}

void TextLabel::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("text"_L1, text);
    writer.realField("positionX"_L1, position.x());
    writer.realField("positionY"_L1, position.y());
    // The colour is one unsigned number with alpha in the top byte: opaque red is 0xFFFF0000, or
    // 4294901760, which is too large for a signed 32-bit integer.
    writer.integerField("color"_L1, color.rgba());
    writer.realField("fontSize"_L1, fontSize);
    writer.booleanField("isDefender"_L1, isDefender);
    writer.endObject();
}

QJsonObject TextLabel::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<TextLabel> TextLabel::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    TextLabel label;
    label.id = reader.requiredText("id"_L1);
    label.text = reader.requiredText("text"_L1);
    const double x = reader.requiredNumber("positionX"_L1);
    const double y = reader.requiredNumber("positionY"_L1);
    label.position = QPointF(x, y);
    label.color = reader.requiredColor("color"_L1);
    // The fallbacks 16.0 and false repeat the member defaults of the struct.
    label.fontSize = reader.number("fontSize"_L1, 16.0);
    label.isDefender = reader.boolean("isDefender"_L1, false);
    return reader.finish(std::move(label));
}
