#pragma once

#include <QList>

// The reorderable-list convention: a drop reports the item's old position and the position it was
// dropped at, counted before the item is taken out. Moving index 2 of 5 to 4 therefore puts the
// item at index 3.
namespace list_reorder {

// Where the item stands after the move.
inline qsizetype targetIndex(qsizetype oldIndex, qsizetype newIndex)
{
    return oldIndex < newIndex ? newIndex - 1 : newIndex;
}

// The list with the item at `oldIndex` moved as a drop at `newIndex` moves it; an `oldIndex`
// outside the list, or a `newIndex` outside 0..size, gives the list unchanged.
template <typename T>
QList<T> moved(QList<T> list, qsizetype oldIndex, qsizetype newIndex)
{
    if (oldIndex < 0 || oldIndex >= list.size() || newIndex < 0 || newIndex > list.size()) {
        return list;
    }
    T item = list.takeAt(oldIndex);
    list.insert(targetIndex(oldIndex, newIndex), std::move(item));
    return list;
}

} // namespace list_reorder
