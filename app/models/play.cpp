/*
 * Copies a play with a few fields replaced and carries plays to and from JSON. writeJson and
 * fromJson mirror each other key by key, so a key renamed in one must be renamed in the other, or
 * stored values are no longer found. Players, routes, labels, shapes, tags and notes are written
 * by their own types. fromJson fills one Play through a single reader, which turns it into the
 * result at the end.
 */
#include "play.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>

using namespace Qt::StringLiterals;

namespace {

template <typename T>
void writeList(JsonWriter& writer, QLatin1StringView key, const QList<T>& items)
{
    // The key is written even for an empty list, which gives an empty array. T needs a writeJson
    // that can be called on a const item.
    writer.key(key);
    writer.beginArray();
    for (const T& item : items) {
        item.writeJson(writer);
    }
    writer.endArray();
}

// A route names its player by identifier: it holds the player's own text rather than an equal copy
// (one allocation less per route of a decoded book).
void shareRoutePlayerIds(Play& play)
{
    for (PlayRoute& route : play.routes) {
        // std::as_const keeps this loop from detaching the list's shared storage. The first player
        // with an equal id wins; a route whose player is not in the list keeps its own text.
        for (const Player& player : std::as_const(play.players)) {
            if (player.id == route.playerId) {
                route.playerId = player.id;
                break;
            }
        }
    }
}

LocalDateTime defaultCreatedAt()
{
    return LocalDateTime::fromLocal(QDate(2020, 1, 1), QTime(0, 0));
}

} // namespace

Play::Play(QString playId, const LocalDateTime& now) : id(std::move(playId)), createdAt(now), updatedAt(now) {}

Play Play::copyWith(const PlayCopyOptions& options, const platform::Clock& clock) const
{
    // Members without an option, such as players, routes and notes, come across here; their lists
    // share storage with the original until one side changes.
    Play copy = *this;
    if (options.id) {
        copy.id = *options.id;
    }
    if (options.name) {
        copy.name = *options.name;
    }
    if (options.tags) {
        copy.tags = *options.tags;
    }
    if (options.fieldLevel) {
        copy.fieldLevel = *options.fieldLevel;
    }
    if (options.endZoneEnabled) {
        copy.endZoneEnabled = *options.endZoneEnabled;
    }
    if (options.formationId) {
        // Two optionals are nested: the outer one tells whether the option was given, the inner
        // one is the new value, so given but empty clears the field.
        copy.formationId = *options.formationId;
    }
    if (options.stampedDefenseId) {
        copy.stampedDefenseId = *options.stampedDefenseId;
    }
    if (options.createdAt) {
        copy.createdAt = *options.createdAt;
    }
    // The time is renewed even when no other option is given, and operator== compares it too; pass
    // updatedAt to keep the old one.
    copy.updatedAt = options.updatedAt ? *options.updatedAt : LocalDateTime::now(clock);
    return copy;
}

void Play::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.field("name"_L1, name);
    writer.optionalField("groupId"_L1, groupId);
    writeList(writer, "players"_L1, players);
    writeList(writer, "routes"_L1, routes);
    writeList(writer, "textLabels"_L1, textLabels);
    writeList(writer, "defenseShapes"_L1, defenseShapes);
    writeList(writer, "tags"_L1, tags);
    writer.booleanField("showNameOnPlay"_L1, showNameOnPlay);
    writer.field("fieldMode"_L1, QString(enumName(fieldMode)));
    writer.field("fieldLevel"_L1, QString(enumName(fieldLevel)));
    writer.booleanField("endZoneEnabled"_L1, endZoneEnabled);
    writer.booleanField("isTackle"_L1, isTackle);
    writer.field("type"_L1, QString(enumName(type)));
    writer.optionalField("formationId"_L1, formationId);
    writer.optionalField("stampedDefenseId"_L1, stampedDefenseId);
    writer.field("createdAt"_L1, createdAt.toIsoText());
    writer.field("updatedAt"_L1, updatedAt.toIsoText());
    writer.key("notes"_L1);
    notes.writeJson(writer);
    writer.endObject();
}

QJsonObject Play::toJson() const
{
    return encodeJsonObject(*this);
}

QByteArray Play::toJsonText() const
{
    return encodeJson(*this);
}

JsonReadResult<Play> Play::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    using NonText = JsonObjectReader::NonTextName;
    JsonObjectReader reader(json, clock);
    Play play;
    play.id = reader.requiredText("id"_L1);
    play.name = reader.text("name"_L1, u"Untitled Play"_s);
    play.groupId = reader.optionalText("groupId"_L1);
    play.players = reader.objectList<Player>("players"_L1);
    play.routes = reader.objectList<PlayRoute>("routes"_L1);
    // Needs both lists read already; called any earlier, it would find nothing to match.
    shareRoutePlayerIds(play);
    play.textLabels = reader.objectList<TextLabel>("textLabels"_L1);
    play.defenseShapes = reader.objectList<DefenseShape>("defenseShapes"_L1);
    play.tags = reader.objectList<PlayTag>("tags"_L1);
    play.showNameOnPlay = reader.boolean("showNameOnPlay"_L1, false);
    play.fieldMode = reader.namedEnum("fieldMode"_L1, FieldMode::defaultMode, NonText::fails);
    play.fieldLevel = reader.namedEnum("fieldLevel"_L1, FieldLevel::highSchool, NonText::fails);
    play.endZoneEnabled = reader.boolean("endZoneEnabled"_L1, false);
    play.isTackle = reader.boolean("isTackle"_L1, false);
    play.type = reader.namedEnum("type"_L1, PlayType::play, NonText::readsAsFallback);
    play.formationId = reader.optionalText("formationId"_L1);
    play.stampedDefenseId = reader.optionalText("stampedDefenseId"_L1);
    // A fixed fallback, so repeated reads of a play stored without this time agree, whereas a
    // missing updatedAt takes the time of the read.
    play.createdAt = reader.dateTime("createdAt"_L1, defaultCreatedAt());
    play.updatedAt = reader.dateTimeOrNow("updatedAt"_L1);
    // Without notes the play keeps its default ones, with every text empty.
    if (std::optional<PlayNotes> notes = reader.optionalObject<PlayNotes>("notes"_L1)) {
        play.notes = std::move(*notes);
    }
    return reader.finish(std::move(play));
}
