/*
 * Maps tag colours to drawable ones and carries tags to and from JSON. The colour travels by its
 * name, so reordering the enumerators together with their names leaves stored tags readable, while
 * renaming one turns its stored tags blue.
 */
#include "play_tag.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>
#include <app/models/shared_decoded_values.h>


using namespace Qt::StringLiterals;

QColor displayColor(TagColor color)
{
    switch (color) {
    // These values equal the stock colours in play_colors.h but are written out here, so a change
    // there does not reach tags.
    case TagColor::yellow: return QColor::fromRgba(0xFFFFEB3B);
    case TagColor::orange: return QColor::fromRgba(0xFFFF9800);
    case TagColor::red: return QColor::fromRgba(0xFFF44336);
    case TagColor::blue: return QColor::fromRgba(0xFF2196F3);
    case TagColor::purple: return QColor::fromRgba(0xFF9C27B0);
    case TagColor::green: return QColor::fromRgba(0xFF4CAF50);
    }
    // Reached only by a value outside the enumerators; it gives the same colour as blue.
    return QColor::fromRgba(0xFF2196F3);
}

void PlayTag::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("name"_L1, name);
    writer.field("color"_L1, QString(enumName(color)));
    writer.endObject();
}

QJsonObject PlayTag::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<PlayTag> PlayTag::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    PlayTag tag;
    tag.name = shared_decoded_values::text(reader.requiredText("name"_L1));
    tag.color = reader.namedEnum("color"_L1, TagColor::blue, JsonObjectReader::NonTextName::readsAsFallback);
    return reader.finish(std::move(tag));
}
