#pragma once

#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstring>

// Makes room for `count` default items at `at` in `list`. Items that Qt moves as memory (a
// relocatable type) move on the shorter side: when fewer lie before `at` than after it, the list
// grows at its front (where Qt keeps room once it has grown there) and the items before `at` move
// down into it; otherwise the items after `at` move up, as QList::insert moves them.
template <typename T>
void insertItems(QList<T>& list, qsizetype at, qsizetype count)
{
    if constexpr (QTypeInfo<T>::isRelocatable) {
        constexpr qsizetype kMaxParkedBytes = 4096;
        const qsizetype bytes = count * qsizetype(sizeof(T));
        if (count > 0 && at > 0 && at < list.size() - at && bytes <= kMaxParkedBytes) {
            list.insert(0, count, T{});
            // The new items, made at the front, go to `at` as memory: the items before `at` take
            // their place.
            std::byte* data = reinterpret_cast<std::byte*>(list.data());
            alignas(T) std::byte parked[kMaxParkedBytes];
            std::memcpy(parked, data, std::size_t(bytes));
            std::memmove(data, data + bytes, std::size_t(at) * sizeof(T));
            std::memcpy(data + at * qsizetype(sizeof(T)), parked, std::size_t(bytes));
            return;
        }
    }
    list.insert(at, count, T{});
}

// Removes the `count` items from `at` on, moving the shorter side as insertItems does: when fewer
// items lie before them than after them, the items before move up over them and the list starts
// later in its memory.
template <typename T>
void removeItems(QList<T>& list, qsizetype at, qsizetype count)
{
    if constexpr (QTypeInfo<T>::isRelocatable) {
        constexpr qsizetype kMaxParkedBytes = 4096;
        const qsizetype bytes = count * qsizetype(sizeof(T));
        if (count > 0 && at > 0 && at < list.size() - at - count && bytes <= kMaxParkedBytes) {
            // The removed items go to the front as memory, where QList drops them by starting later.
            std::byte* data = reinterpret_cast<std::byte*>(list.data());
            alignas(T) std::byte parked[kMaxParkedBytes];
            std::memcpy(parked, data + at * qsizetype(sizeof(T)), std::size_t(bytes));
            std::memmove(data + bytes, data, std::size_t(at) * sizeof(T));
            std::memcpy(data, parked, std::size_t(bytes));
            list.remove(0, count);
            return;
        }
    }
    list.remove(at, count);
}

// Replaces the items of `list` between its first `head` and its last `tail` items by the `count`
// items from `from` on, in place: the items before and after keep their order, those on the
// shorter side of a change in size moved at most once to make room or to close the gap (an
// unshared list is not copied).
template <typename T, typename Iterator>
void replaceRun(QList<T>& list, qsizetype head, qsizetype tail, Iterator from, qsizetype count)
{
    const qsizetype removed = list.size() - tail - head;
    const qsizetype replaced = std::min(removed, count);
    for (qsizetype at = head; at < head + replaced; ++at, ++from) {
        list[at] = *from;
    }
    if (removed > replaced) {
        removeItems(list, head + replaced, removed - replaced);
    } else if (count > replaced) {
        insertItems(list, head + replaced, count - replaced);
        for (qsizetype at = head + replaced; at < head + count; ++at, ++from) {
            list[at] = *from;
        }
    }
}

// A new value of a list, with what changed since the value before it: the first `head` items and
// the last `tail` items hold the same content as the first `head` and the last `tail` items of the
// value before; the items between them (the changed run) took the place of the value before's
// items between its head and tail. A first value, or one whose change is not known, has head and
// tail 0: all of it changed. head + tail never exceeds the size of either value.
//
// It lets a consumer do again only the work the run asks for: rows, selection and derived values
// of the unchanged head and tail are kept without comparing the items again.
template <typename T>
struct ListUpdate {
    QList<T> items;
    qsizetype head = 0;
    qsizetype tail = 0;

    // Where the changed run ends in `items`.
    qsizetype runEnd() const { return items.size() - tail; }

    // Whether the change from a value of `sizeBefore` items is known: a head or a tail, and both
    // fitting that value and this one.
    bool knownFrom(qsizetype sizeBefore) const
    {
        return (head > 0 || tail > 0) && head >= 0 && tail >= 0 && head + tail <= std::min(sizeBefore, items.size());
    }

    // Brings `list`, a copy of the value before, up to this value in place: only the changed run
    // is replaced, the items of the head and the tail stay where they are (an unshared copy is
    // not copied again). A value whose change is not known, or whose head and tail do not fit
    // `list`, is taken whole, as a copy of its own: taken whole, all of it is read and derived
    // again anyway, and a copy shared with the sender would be copied at the next value instead
    // (the sender's own copy too, on the way of a short change).
    void applyTo(QList<T>& list) const
    {
        if (!knownFrom(list.size())) {
            list = items;
            list.detach();
            return;
        }
        replaceRun(list, head, tail, items.cbegin() + head, runEnd() - head);
    }
};
