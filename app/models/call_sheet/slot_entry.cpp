/*
 * Converts a slot entry to and from its stored map. Reading starts from a default entry, fills in
 * the keys that are present and returns an error at the first value of the wrong kind.
 */
#include "slot_entry.h"

#include <app/models/film/document_reader.h>

#include <platform/documents/document_values.h>

using namespace Qt::StringLiterals;

SlotEntry SlotEntry::copyWith(bool newCalled) const
{
    SlotEntry copy = *this;
    copy.called = newCalled;
    return copy;
}

QVariantMap SlotEntry::toMap() const
{
    QVariantMap map{{u"playName"_s, playName}, {u"called"_s, called}};
    // Only a missing concept leaves the key out; a concept id that is empty text is still written,
    // so the two stay distinct when read back.
    if (conceptId) {
        map.insert(u"conceptId"_s, *conceptId);
    }
    return map;
}

DocumentReadResult<SlotEntry> SlotEntry::fromMap(const QVariantMap& map)
{
    // A sheet holds hundreds of these: the keys are looked up directly, without a DocumentReader
    // (which makes a key's text for every lookup), by the same rules.
    SlotEntry entry;
    QString reason;
    const QVariant playName = map.value(u"playName"_s);
    if (!DocumentReader::isAbsent(playName)) {
        std::optional<QString> text = DocumentReader::textOf(playName, &reason);
        if (!text) {
            return DocumentReadError{QString(), u"playName"_s, reason};
        }
        entry.playName = std::move(*text);
    }
    const QVariant conceptId = map.value(u"conceptId"_s);
    if (!DocumentReader::isAbsent(conceptId)) {
        // The key is known to be present here, so an empty optional means the value was not text,
        // not that the slot has no concept.
        entry.conceptId = DocumentReader::textOf(conceptId, &reason);
        if (!entry.conceptId) {
            return DocumentReadError{QString(), u"conceptId"_s, reason};
        }
    }
    const QVariant called = map.value(u"called"_s);
    if (!DocumentReader::isAbsent(called)) {
        // The kind is checked first because QVariant::toBool converts other types too: the number
        // 1 or the text "yes" would otherwise read as true.
        if (platform::document_values::kindOf(called) != platform::document_values::Kind::Boolean) {
            return DocumentReadError{QString(), u"called"_s, DocumentReader::wrongKind(called, u"a boolean"_s)};
        }
        entry.called = called.toBool();
    }
    return entry;
}
