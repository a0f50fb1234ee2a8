#pragma once

#include <app/models/json_read_result.h>

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace platform {
class Clock;
}

class JsonWriter;

// Coaching notes of a play. Replaced as a whole, never changed in place; every text is empty when
// not filled in. `positionNotes` holds one note per player, keyed as the notes drawer derives it.
struct PlayNotes {
    QString conceptFamily;
    QString formation;
    QString shiftMotion;
    QString runSchemeProtection;
    QString progression;
    QString generalNotes;
    QMap<QString, QString> positionNotes;

    // The notes of a play nobody has written notes for.
    static const PlayNotes& empty();

    bool operator==(const PlayNotes& other) const = default;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    // Every key is optional; "positionNotes" must map to texts.
    static JsonReadResult<PlayNotes> fromJson(const QJsonObject& json, const platform::Clock& clock);
};
