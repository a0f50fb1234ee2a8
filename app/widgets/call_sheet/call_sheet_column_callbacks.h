#pragma once

#include <app/models/call_sheet/slot_entry.h>

#include <QString>

#include <functional>
#include <optional>

// The six things a call-sheet column reports; the editor applies and stores them.
struct CallSheetColumnCallbacks {
    // Open the slot editor on the slot (its entry, none when empty).
    std::function<void(const QString& slotKey, const std::optional<SlotEntry>& entry, bool hasCalledColumn)> onEditSlot;
    // Flip the slot's called flag.
    std::function<void(const QString& slotKey)> onToggleCalled;
    // One slot more, or one less (the last), in group g of column c.
    std::function<void(int column, int group)> onAddSlot;
    std::function<void(int column, int group)> onRemoveSlot;
    // Rename a column title ("col/c") or a group label ("c/g").
    std::function<void(const QString& key, const QString& currentText)> onRenameLabel;
    // Move a slot within its group; the new index is counted before the moved slot is taken out.
    std::function<void(int column, int group, int oldIndex, int newIndex)> onReorderSlot;
};
