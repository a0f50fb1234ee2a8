/*
 * Carries a play's coaching notes to and from JSON: six fixed texts under their own keys, and the
 * per-player notes as a nested object. Empty texts are written too, so the output has the same
 * seven keys whatever is filled in.
 */
#include "play_notes.h"

#include <app/models/json_codec.h>
#include <app/models/json_object_reader.h>
#include <app/models/json_writer.h>


using namespace Qt::StringLiterals;

const PlayNotes& PlayNotes::empty()
{
    // One shared object, handed out by const reference, so asking for it costs no copy.
    static const PlayNotes notes;
    return notes;
}

void PlayNotes::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("conceptFamily"_L1, conceptFamily);
    writer.field("formation"_L1, formation);
    writer.field("shiftMotion"_L1, shiftMotion);
    writer.field("runSchemeProtection"_L1, runSchemeProtection);
    writer.field("progression"_L1, progression);
    writer.field("generalNotes"_L1, generalNotes);
    writer.key("positionNotes"_L1);
    writer.beginObject();
    // QMap iterates in ascending key order, so equal notes are written in the same order.
    for (auto it = positionNotes.constBegin(); it != positionNotes.constEnd(); ++it) {
        writer.textKey(it.key());
        writer.string(it.value());
    }
    writer.endObject();
    writer.endObject();
}

QJsonObject PlayNotes::toJson() const
{
    return encodeJsonObject(*this);
}

JsonReadResult<PlayNotes> PlayNotes::fromJson(const QJsonObject& json, const platform::Clock& clock)
{
    JsonObjectReader reader(json, clock);
    PlayNotes notes;
    // Null and empty strings compare equal in Qt, so a missing text and a stored empty one give
    // equal notes.
    notes.conceptFamily = reader.text("conceptFamily"_L1, QString());
    notes.formation = reader.text("formation"_L1, QString());
    notes.shiftMotion = reader.text("shiftMotion"_L1, QString());
    notes.runSchemeProtection = reader.text("runSchemeProtection"_L1, QString());
    notes.progression = reader.text("progression"_L1, QString());
    notes.generalNotes = reader.text("generalNotes"_L1, QString());
    notes.positionNotes = reader.textMap("positionNotes"_L1);
    return reader.finish(std::move(notes));
}
