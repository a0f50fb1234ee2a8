/*
 * Converts a saved set of defensive shapes to and from JSON. writeJson streams the template and
 * its shapes into one JsonWriter, and toJson builds its object from that same output. fromJson
 * reads the keys back, using the clock where the update time is missing.
 */
#include "defense_template.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>

using namespace Qt::StringLiterals;

DefenseTemplate::DefenseTemplate(QString templateId, QString templateName, QList<DefenseShape> templateShapes,
                                 const LocalDateTime& now)
    : id(std::move(templateId)), name(std::move(templateName)), shapes(std::move(templateShapes)), createdAt(now),
      updatedAt(now)
{
}

void DefenseTemplate::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("name"_L1, name);
    writer.key("shapes"_L1);
    writer.beginArray();
    for (const DefenseShape& shape : shapes) {
        // Each shape opens and closes its own object in the same writer, so this call must stay
        // between beginArray and endArray.
        shape.writeJson(writer);
    }
    writer.endArray();
    writer.field("createdAt"_L1, createdAt.toIsoText());
    writer.field("updatedAt"_L1, updatedAt.toIsoText());
    writer.endObject();
}

QJsonObject DefenseTemplate::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<DefenseTemplate> DefenseTemplate::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    DefenseTemplate result;
    result.id = reader.requiredText("id"_L1);
    result.name = reader.requiredText("name"_L1);
    result.shapes = reader.requiredObjectList<DefenseShape>("shapes"_L1);
    result.createdAt = reader.requiredDateTime("createdAt"_L1);
    // With no stored update time the result depends on the clock, so reading the same JSON twice
    // can give templates that compare unequal.
    result.updatedAt = reader.dateTimeOrNow("updatedAt"_L1);
    return reader.finish(std::move(result));
}
