#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The number of slots a group may have: 1 to kMaxSlotsPerGroup, in a stored sheet, a stored
// template and the editor alike.
inline constexpr int kMaxSlotsPerGroup = 100;

// A stored slot count as the readers take it: a number (integer or real) has its fraction dropped
// and is clamped to 1..kMaxSlotsPerGroup (-4 reads as 1, 1e9 as 100); a number that is not finite
// reads as none, so the caller's default holds. Anything else is refused: `ok` is false and
// `reason` says what the value held.
struct SlotCountRead {
    bool ok = true;
    std::optional<int> count;
    QString reason;
};
SlotCountRead readSlotCount(const QVariant& stored);

// The count clamped to 1..kMaxSlotsPerGroup.
int clampSlotCount(qint64 count);
