/*
 * Converts a template group to and from its stored map, leaving the range of the slot count to
 * readSlotCount.
 */
#include "template_group.h"

#include <app/models/call_sheet/slot_count.h>
#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

QVariantMap TemplateGroup::toMap() const
{
    return {{u"label"_s, label}, {u"slotCount"_s, qint64(slotCount)}};
}

DocumentReadResult<TemplateGroup> TemplateGroup::fromMap(const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    TemplateGroup group;
    group.label = reader.text("label"_L1);
    const QVariant stored = reader.value("slotCount"_L1);
    if (!DocumentReader::isAbsent(stored)) {
        const SlotCountRead count = readSlotCount(stored);
        if (!count.ok) {
            reader.fail(u"slotCount"_s, count.reason);
        }
        // Also reached after a refused value, since fail() does not leave the function. The count
        // is then none, as it is for a number that is not finite, and value_or(1) covers both.
        group.slotCount = count.count.value_or(1);
    }
    return reader.finish(std::move(group));
}
