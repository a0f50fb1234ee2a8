/*
 * Brings slot counts into 1..kMaxSlotsPerGroup, whether they come as integers or as stored values
 * of either number kind.
 */
#include "slot_count.h"

#include <app/models/film/document_reader.h>

#include <platform/documents/document_values.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

int clampSlotCount(qint64 count)
{
    return static_cast<int>(std::clamp<qint64>(count, 1, kMaxSlotsPerGroup));
}

SlotCountRead readSlotCount(const QVariant& stored)
{
    using platform::document_values::Kind;
    switch (platform::document_values::kindOf(stored)) {
    case Kind::Integer:
        return {true, clampSlotCount(stored.toLongLong()), QString()};
    case Kind::Double: {
        const double number = stored.toDouble();
        if (!std::isfinite(number)) {
            return {true, std::nullopt, QString()};
        }
        // Clamped while still a double, since casting a value such as 1e300 to int is undefined.
        // 2.9 gives 2, and 0.4 truncates to 0 and is raised to 1.
        const double whole = std::clamp(std::trunc(number), 1.0, double(kMaxSlotsPerGroup));
        return {true, static_cast<int>(whole), QString()};
    }
    default:
        return {false, std::nullopt, DocumentReader::wrongKind(stored, u"a number"_s)};
    }
}
