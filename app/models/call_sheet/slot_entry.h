#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QVariantMap>

#include <optional>

// What one filled slot of a call sheet holds: the play as the coach typed it (a free name, not a
// link to a stored play), the concept of the sheet's colour key it belongs to, and whether it has
// been called during the game.
struct SlotEntry {
    QString playName;
    std::optional<QString> conceptId;
    bool called = false;

    // True when the play name, white space trimmed, is empty.
    bool isEmpty() const { return playName.trimmed().isEmpty(); }
    SlotEntry copyWith(bool newCalled) const;

    // {"playName", "conceptId" (left out without a concept), "called"}.
    QVariantMap toMap() const;
    // "playName" absent: empty text; "conceptId" absent or null: none; "called" absent: false;
    // a value of another kind fails the read.
    static DocumentReadResult<SlotEntry> fromMap(const QVariantMap& map);

    friend bool operator==(const SlotEntry&, const SlotEntry&) = default;
};
