/*
 * Copies a player and converts it to and from JSON. writeJson() defines the stored form, toJson()
 * passes the player to encodeJsonObject(), and fromJson() reads the same keys back through one
 * reader, whose finish() gives the result. A key changed on one side must change on the other.
 */
#include "player.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>
#include <app/models/shared_decoded_values.h>


using namespace Qt::StringLiterals;

Player Player::copyWith(std::optional<QString> newId, std::optional<bool> newIsDefender) const
{
    Player copy = *this;
    if (newId) {
        // The parameter was passed by value, so moving out of it leaves the caller's string alone.
        copy.id = std::move(*newId);
    }
    if (newIsDefender) {
        copy.isDefender = *newIsDefender;
    }
    return copy;
}

void Player::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("id"_L1, id);
    writer.realField("positionX"_L1, position.x());
    writer.realField("positionY"_L1, position.y());
    // The colour is stored as one integer that holds alpha, red, green and blue.
    writer.integerField("color"_L1, color.rgba());
    writer.field("label"_L1, label);
    // Stored as an index, so reordering the enumerators would change the meaning of saved players.
    // Shape and shade are stored by name and don't depend on the order.
    writer.integerField("playerPosition"_L1, enumIndex(playerPosition));
    writer.booleanField("isOffense"_L1, isOffense);
    writer.booleanField("isDefender"_L1, isDefender);
    writer.field("shape"_L1, QString(enumName(shape)));
    writer.field("shade"_L1, QString(enumName(shade)));
    writer.endObject();
}

QJsonObject Player::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<Player> Player::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    using NonText = JsonObjectReader::NonTextName;
    JsonObjectReader reader(json, clock);
    Player player;
    player.id = reader.requiredText("id"_L1);
    // Reading x and y in statements of their own fixes their order, which C++ leaves open for the
    // arguments of one call.
    const double x = reader.requiredNumber("positionX"_L1);
    const double y = reader.requiredNumber("positionY"_L1);
    player.position = QPointF(x, y);
    player.color = reader.requiredColor("color"_L1);
    player.label = shared_decoded_values::text(reader.text("label"_L1, QString()));
    player.playerPosition = reader.indexEnum("playerPosition"_L1, PlayerPosition::quarterback);
    // This fallback and the others here, apart from the empty label, equal the member defaults of
    // Player.
    player.isOffense = reader.boolean("isOffense"_L1, true);
    player.isDefender = reader.boolean("isDefender"_L1, false);
    player.shape = reader.namedEnum("shape"_L1, PlayerShape::circle, NonText::fails);
    player.shade = reader.namedEnum("shade"_L1, PlayerShade::none, NonText::fails);
    return reader.finish(std::move(player));
}
