#include "slot_entry.h"

#include <app/models/film/document_reader.h>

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
    if (conceptId) {
        map.insert(u"conceptId"_s, *conceptId);
    }
    return map;
}

DocumentReadResult<SlotEntry> SlotEntry::fromMap(const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    SlotEntry entry;
    entry.playName = reader.text("playName"_L1);
    entry.conceptId = reader.optionalText("conceptId"_L1);
    entry.called = reader.boolean("called"_L1, false);
    return reader.finish(std::move(entry));
}
