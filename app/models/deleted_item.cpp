/*
 * Names trash entries, counts the days they have left and converts them to and from JSON. Age in
 * whole days is the base of the timing: the remaining days are derived from it, and the header's
 * expiry test uses the same age, so an entry shows 0 days left exactly when it counts as expired.
 * Reading passes each field through one JsonObjectReader, whose finish() makes the result from the
 * item and the failures met.
 */
#include "deleted_item.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

template <typename T>
void writeOptionalObject(JsonWriter& writer, QLatin1StringView key, const std::optional<T>& value)
{
    // The key is written before the value is tested, so a payload that is not there appears as an
    // explicit null and the three payload keys are present in each entry.
    writer.key(key);
    if (value) {
        value->writeJson(writer);
    } else {
        writer.null();
    }
}

} // namespace

QString DeletedItem::displayName() const
{
    switch (type) {
    case DeletedItemType::play:
    case DeletedItemType::defense:
        if (play) {
            return play->name;
        }
        break;
    case DeletedItemType::folder:
        if (folder) {
            return folder->name;
        }
        break;
    case DeletedItemType::formation:
        return u"Formation (legacy item)"_s;
    case DeletedItemType::defenseTemplate:
        if (defenseTemplate) {
            return defenseTemplate->name;
        }
        break;
    }
    // Reached through the breaks above when the payload that the type calls for is not held.
    return u"Unknown"_s;
}

qint64 DeletedItem::ageInDays(const LocalDateTime& now) const
{
    // 36 hours are 129,600,000,000 microseconds, which gives 1 day. A deletion time later than
    // `now` gives 0 within the first day and a negative age beyond it.
    return (now.toMicrosSinceEpoch() - deletedAt.toMicrosSinceEpoch()) / kMicrosPerDay;
}

int DeletedItem::daysRemaining(const platform::Clock& clock) const
{
    return daysRemaining(LocalDateTime::now(clock));
}

int DeletedItem::daysRemaining(const LocalDateTime& now) const
{
    // An age of 29 leaves 1 day; an age of 45 gives -15, which is raised to 0. There is no upper
    // limit, so a negative age gives more than 30.
    const qint64 remaining = kRetentionDays - ageInDays(now);
    return static_cast<int>(std::max<qint64>(remaining, 0));
}

void DeletedItem::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    // The number is the enumerator's position, so reordering the enumerators would change the
    // meaning of entries already stored.
    writer.integerField("type"_L1, enumIndex(type));
    writer.field("deletedAt"_L1, deletedAt.toIsoText());
    writeOptionalObject(writer, "play"_L1, play);
    writeOptionalObject(writer, "folder"_L1, folder);
    writeOptionalObject(writer, "defenseTemplate"_L1, defenseTemplate);
    writer.endObject();
}

QJsonObject DeletedItem::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<DeletedItem> DeletedItem::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    DeletedItem item;
    item.id = reader.requiredText("id"_L1);
    // Tested separately so that an absent type is reported as missing, although the read below is
    // given a default.
    if (JsonObjectReader::isAbsent(json.value("type"_L1))) {
        reader.fail("type"_L1, u"missing"_s);
    }
    item.type = reader.indexEnum("type"_L1, DeletedItemType::play);
    item.deletedAt = reader.requiredDateTime("deletedAt"_L1);
    item.play = reader.optionalObject<Play>("play"_L1);
    item.folder = reader.optionalObject<PlayGroup>("folder"_L1);
    item.defenseTemplate = reader.optionalObject<DefenseTemplate>("defenseTemplate"_L1);
    return reader.finish(std::move(item));
}
