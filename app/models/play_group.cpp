/*
 * Carries a folder of plays to and from JSON. writeJson and fromJson use the same six keys, which
 * have to stay in step. The folder holds only the identifiers of its plays, so their order in the
 * array is the folder order.
 */
#include "play_group.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>

using namespace Qt::StringLiterals;

PlayGroup::PlayGroup(QString groupId, QString groupName, const LocalDateTime& now)
    : id(std::move(groupId)), name(std::move(groupName)), createdAt(now), updatedAt(now)
{
}

void PlayGroup::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("name"_L1, name);
    writer.optionalField("coverImagePath"_L1, coverImagePath);
    writer.key("playIds"_L1);
    writer.beginArray();
    for (const QString& playId : playIds) {
        writer.string(playId);
    }
    writer.endArray();
    writer.field("createdAt"_L1, createdAt.toIsoText());
    writer.field("updatedAt"_L1, updatedAt.toIsoText());
    writer.endObject();
}

QJsonObject PlayGroup::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<PlayGroup> PlayGroup::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    PlayGroup group;
    group.id = reader.requiredText("id"_L1);
    // Unlike a play's name, this one has no fallback: a folder stored without it fails to read.
    group.name = reader.requiredText("name"_L1);
    group.coverImagePath = reader.optionalText("coverImagePath"_L1);
    group.playIds = reader.textList("playIds"_L1);
    // Both fallbacks ask the clock, so a folder stored without times gets new ones at each read
    // until it is written back.
    group.createdAt = reader.dateTimeOrNow("createdAt"_L1);
    group.updatedAt = reader.dateTimeOrNow("updatedAt"_L1);
    return reader.finish(std::move(group));
}
