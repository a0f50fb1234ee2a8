#pragma once

#include <QList>

#include <algorithm>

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

    // The same change seen through a filter: `kept` holds the items of `items` for which `keep`
    // holds, in order, and its head and tail are the kept items of this head and tail (counted,
    // unless the filter kept every item). The filter must be the one the value before went through.
    template <typename Keep>
    ListUpdate<T> through(const QList<T>& kept, Keep keep) const
    {
        if (kept.size() == items.size()) {
            return ListUpdate<T>{kept, head, tail};
        }
        const auto keptHead = std::count_if(items.cbegin(), items.cbegin() + head, keep);
        const auto keptTail = std::count_if(items.cbegin() + runEnd(), items.cend(), keep);
        return ListUpdate<T>{kept, keptHead, keptTail};
    }
};
