#pragma once

#include <QList>

#include <algorithm>

// A new value of a list, with what changed since the value before it: the first `head` items and
// the last `tail` items hold the same content as the first `head` and the last `tail` items of the
// value before; the items between them (the changed run) took the place of the value before's
// items between its head and tail. A first value, or one whose change is not known, has head and
// tail 0: all of it changed. head + tail never exceeds the size of either value.
//
// So that a consumer does again only the work the run asks for: the rows of the unchanged head
// and tail are kept without comparing them.
template <typename T>
struct ListUpdate {
    QList<T> items;
    qsizetype head = 0;
    qsizetype tail = 0;

    // Where the changed run ends in `items`.
    qsizetype runEnd() const { return items.size() - tail; }

    // The same change seen through a filter that keeps the items for which `keep` holds: what is
    // known of `kept`, the items of `items` that `keep` keeps, in order. Needs only the items
    // outside the run to be looked at when `kept` shares `items` (the filter kept everything).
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
