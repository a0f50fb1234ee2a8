#pragma once

#include <app/models/film/list_update.h>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A list model of items with unique keys (identifiers), updated by handing it the whole new list.
// It tells its views exactly what changed: rows whose key left are removed, new keys are inserted,
// keys that changed place are moved and rows whose item differs report dataChanged, so a view
// adds, drops, moves or repaints only those rows and keeps the rest as they are. A list whose order
// changed beyond kMaxMoves, whose rows come or go in more than kMaxMoves runs (or that repeats a
// key) is reset instead: changing it run by run would cost more than building the view again.
//
// Subclasses answer data() for their roles from at(row).
template <typename T>
class KeyedListModel : public QAbstractListModel {
public:
    static constexpr qsizetype kMaxMoves = 64;
    // An update that inserts more rows than this between rows kept in place takes the general way.
    static constexpr qsizetype kMaxKeptInPlaceInserts = 8;

    using KeyOf = std::function<QString(const T&)>;
    // For items that hold their key: it is read in place, without copying it.
    using KeyIn = const QString& (*)(const T&);
    using Same = std::function<bool(const T&, const T&)>;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_items.size());
    }

    const QList<T>& items() const { return m_items; }
    const T& at(int row) const { return m_items.at(row); }
    // The row of the item with this key; -1 when there is none.
    int rowOf(const QString& key) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_keyOf(m_items.at(i)) == key) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Replaces the list, reporting the changes row by row (see the class comment).
    void setItems(QList<T> next)
    {
        if (m_items.isEmpty()) {
            // Nothing to keep, move or compare: the whole list is one insertion (a list of
            // thousands fills the model as fast as it is copied).
            if (!next.isEmpty()) {
                beginInsertRows(QModelIndex(), 0, static_cast<int>(next.size()) - 1);
                m_items = std::move(next);
                endInsertRows();
            }
            m_keysUnique = false; // not looked at
            return;
        }
        if (m_keysUnique && _keptInPlace(next)) {
            return;
        }
        QHash<QString, qsizetype> nextRows;
        nextRows.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i) {
            nextRows.insert(m_keyOf(next.at(i)), i);
        }
        if (nextRows.size() != next.size()) {
            _reset(std::move(next));
            m_keysUnique = false;
            return;
        }
        m_keysUnique = true;
        // The kept rows that are already in order stay where they are; the others move.
        const QSet<QString> staying = _inOrder(nextRows);
        QSet<QString> current;
        current.reserve(m_items.size());
        for (const T& item : std::as_const(m_items)) {
            current.insert(m_keyOf(item));
        }
        QStringList kept;
        for (const T& item : std::as_const(next)) {
            if (current.contains(m_keyOf(item))) {
                kept.append(m_keyOf(item));
            }
        }
        if (kept.size() - staying.size() > kMaxMoves ||
            _runsOf(m_items, [&](const T& item) { return !nextRows.contains(m_keyOf(item)); }) +
                    _runsOf(next, [&](const T& item) { return !current.contains(m_keyOf(item)); }) >
                kMaxMoves) {
            // Each run removed or inserted shifts the rows after it: a search that keeps every
            // other play of thousands would cost thousands of times the list.
            _reset(std::move(next));
            return;
        }
        _removeGone(nextRows);
        // Each moving row goes right before the kept row that follows it in the next list, the
        // last first, so that its follower is always in place already.
        for (qsizetype k = kept.size() - 1; k >= 0; --k) {
            if (staying.contains(kept.at(k))) {
                continue;
            }
            const qsizetype from = rowOf(kept.at(k));
            const qsizetype before = k + 1 < kept.size() ? rowOf(kept.at(k + 1)) : m_items.size();
            if (before == from || before == from + 1) {
                continue;
            }
            beginMoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from), QModelIndex(),
                          static_cast<int>(before));
            m_items.move(from, before > from ? before - 1 : before);
            endMoveRows();
        }
        // The kept rows are in the next list's order now: new keys go in between, a run at a time.
        for (qsizetype row = 0; row < next.size(); ++row) {
            if (row < m_items.size() && m_keyOf(m_items.at(row)) == m_keyOf(next.at(row))) {
                if (!m_same(m_items.at(row), next.at(row))) {
                    m_items[row] = next.at(row);
                    const QModelIndex changed = index(static_cast<int>(row));
                    emit dataChanged(changed, changed);
                }
                continue;
            }
            qsizetype last = row;
            while (last + 1 < next.size() && !current.contains(m_keyOf(next.at(last + 1)))) {
                ++last;
            }
            beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(last));
            for (qsizetype i = row; i <= last; ++i) {
                m_items.insert(i, next.at(i));
            }
            endInsertRows();
            row = last;
        }
    }

    // Tells the views to lay the rows out again as the model holds them (a view that moved a row
    // ahead of a change that did not happen puts it back).
    void relayout()
    {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }

    // Reports every row as changed (what all rows show depends on something outside the items).
    void refreshAll()
    {
        if (!m_items.isEmpty()) {
            emit dataChanged(index(0), index(static_cast<int>(m_items.size()) - 1));
        }
    }

protected:
    KeyedListModel(KeyOf keyOf, Same same, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_keyOf(std::move(keyOf)), m_same(std::move(same))
    {
    }
    KeyedListModel(KeyIn keyIn, Same same, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_keyOf([keyIn](const T& item) { return keyIn(item); }), m_keyIn(keyIn),
          m_same(std::move(same))
    {
    }

    // Replaces the `count` rows from `first` on by `rows`, every row outside them kept as it is,
    // and reports the changes as setItems would (the rows of a key kept report dataChanged when
    // their item differs, the others are removed or inserted).
    void replaceRows(qsizetype first, qsizetype count, QList<T> rows)
    {
        if (m_keysUnique && _spliceKeptInPlace(first, count, rows)) {
            return;
        }
        QList<T> next;
        next.reserve(m_items.size() - count + rows.size());
        next.append(m_items.mid(0, first));
        next.append(std::move(rows));
        next.append(m_items.mid(first + count));
        setItems(std::move(next));
    }

    // The item of `row` to change in place; the caller reports the change (reportChanged).
    T& itemAt(int row) { return m_items[row]; }

    // Reports `roles` of the rows from `first` to `last` changed.
    void reportChanged(int first, int last, const QList<int>& roles)
    {
        emit dataChanged(index(first), index(last), roles);
    }

    // Replaces the item of one row by one with the same key, and reports `roles` of that row
    // changed (every role when none is given).
    void replaceItem(int row, T item, const QList<int>& roles = {})
    {
        m_items[row] = std::move(item);
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, roles);
    }

    // Reports `role` of the rows whose key is in one set of keys and not in the other (a checked
    // or shown state kept by key beside the items).
    void reportMembershipChanges(const QSet<QString>& before, const QSet<QString>& after, int role)
    {
        if (before == after) {
            return;
        }
        for (qsizetype row = 0; row < m_items.size(); ++row) {
            const QString key = m_keyOf(m_items.at(row));
            if (before.contains(key) != after.contains(key)) {
                const QModelIndex changed = index(static_cast<int>(row));
                emit dataChanged(changed, changed, {role});
            }
        }
    }

    // The same for a state that one key at most has (the folder shown, the default formation).
    void reportMembershipChanges(const std::optional<QString>& before, const std::optional<QString>& after, int role)
    {
        QSet<QString> beforeKeys;
        QSet<QString> afterKeys;
        if (before) {
            beforeKeys.insert(*before);
        }
        if (after) {
            afterKeys.insert(*after);
        }
        reportMembershipChanges(beforeKeys, afterKeys, role);
    }

private:
    // The common update: the rows keep their keys and order but for one run of rows inserted or
    // removed (a new item, a deleted one), so that the rows before and after that run are the
    // same keys at the same places, some of them with changed items. Reports it (each run of
    // changed rows as one change) and answers true; false, having changed nothing, for any other
    // update. The model's keys must be unique; so are the next list's when this answers true.
    bool _keptInPlace(QList<T>& next) { return _spliceKeptInPlace(0, m_items.size(), next); }

    // The same for the `count` rows from `first` on, to be replaced by `rows` while every row
    // outside them stays as it is.
    bool _spliceKeptInPlace(qsizetype first, qsizetype count, QList<T>& rows)
    {
        const qsizetype before = count;
        const qsizetype after = rows.size();
        const qsizetype common = std::min(before, after);
        qsizetype head = 0;
        while (head < common && m_keyOf(m_items.at(first + head)) == m_keyOf(rows.at(head))) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < common - head
               && m_keyOf(m_items.at(first + before - 1 - tail)) == m_keyOf(rows.at(after - 1 - tail))) {
            ++tail;
        }
        if (head + tail != common || after - common > kMaxKeptInPlaceInserts) {
            return false;
        }
        // An inserted key must not repeat any other key of the list it makes.
        for (qsizetype i = head; i < after - tail; ++i) {
            const QString key = m_keyOf(rows.at(i));
            for (qsizetype j = 0; j < after; ++j) {
                if (j != i && _hasKey(rows.at(j), key)) {
                    return false;
                }
            }
            for (qsizetype row = 0; row < m_items.size(); ++row) {
                if ((row < first || row >= first + count) && _hasKey(m_items.at(row), key)) {
                    return false;
                }
            }
        }
        _replaceChanged(rows, first, 0, head);
        if (after > before) {
            beginInsertRows(QModelIndex(), static_cast<int>(first + head), static_cast<int>(first + after - tail - 1));
            insertItems(m_items, first + head, after - tail - head);
            for (qsizetype i = head; i < after - tail; ++i) {
                m_items[first + i] = std::move(rows[i]);
            }
            endInsertRows();
        } else if (before > after) {
            beginRemoveRows(QModelIndex(), static_cast<int>(first + head), static_cast<int>(first + before - tail - 1));
            removeItems(m_items, first + head, before - after);
            endRemoveRows();
        }
        _replaceChanged(rows, first + after - tail, after - tail, tail);
        return true;
    }

    // Of `count` rows from `row` on, those whose item differs from the next list's (from `from`
    // on) take its item; each run of them is reported as one change.
    void _replaceChanged(QList<T>& next, qsizetype row, qsizetype from, qsizetype count)
    {
        qsizetype firstChanged = -1;
        for (qsizetype i = 0; i <= count; ++i) {
            const bool changed = i < count && !m_same(m_items.at(row + i), next.at(from + i));
            if (changed) {
                m_items[row + i] = std::move(next[from + i]);
                if (firstChanged < 0) {
                    firstChanged = i;
                }
            } else if (firstChanged >= 0) {
                emit dataChanged(index(static_cast<int>(row + firstChanged)), index(static_cast<int>(row + i - 1)));
                firstChanged = -1;
            }
        }
    }

    // The number of runs of consecutive items the predicate holds for.
    template <typename Predicate>
    static qsizetype _runsOf(const QList<T>& items, Predicate holds)
    {
        qsizetype runs = 0;
        bool inRun = false;
        for (const T& item : items) {
            const bool now = holds(item);
            runs += now && !inRun ? 1 : 0;
            inRun = now;
        }
        return runs;
    }

    // Drops the rows whose key is not in the next list, a run at a time, last first.
    void _removeGone(const QHash<QString, qsizetype>& nextRows)
    {
        for (qsizetype row = m_items.size() - 1; row >= 0; --row) {
            if (nextRows.contains(m_keyOf(m_items.at(row)))) {
                continue;
            }
            qsizetype first = row;
            while (first > 0 && !nextRows.contains(m_keyOf(m_items.at(first - 1)))) {
                --first;
            }
            beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(row));
            m_items.remove(first, row - first + 1);
            endRemoveRows();
            row = first;
        }
    }

    void _reset(QList<T> next)
    {
        beginResetModel();
        m_items = std::move(next);
        endResetModel();
    }

    // The keys of the longest run of kept rows that is already in the next list's order (a longest
    // increasing subsequence of their next rows, by patience sorting).
    QSet<QString> _inOrder(const QHash<QString, qsizetype>& nextRows) const
    {
        std::vector<qsizetype> targets;
        std::vector<qsizetype> rows;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const auto found = nextRows.constFind(m_keyOf(m_items.at(i)));
            if (found != nextRows.cend()) {
                targets.push_back(found.value());
                rows.push_back(i);
            }
        }
        std::vector<std::size_t> tails;    // index into targets of the smallest tail of each length
        std::vector<qsizetype> previous(targets.size(), -1);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const auto place = std::lower_bound(tails.begin(), tails.end(), targets[i],
                                                [&](std::size_t tail, qsizetype value) { return targets[tail] < value; });
            if (place != tails.begin()) {
                previous[i] = static_cast<qsizetype>(*(place - 1));
            }
            if (place == tails.end()) {
                tails.push_back(i);
            } else {
                *place = i;
            }
        }
        QSet<QString> keys;
        for (qsizetype i = tails.empty() ? -1 : static_cast<qsizetype>(tails.back()); i >= 0; i = previous[i]) {
            keys.insert(m_keyOf(m_items.at(rows[static_cast<std::size_t>(i)])));
        }
        return keys;
    }

    bool _hasKey(const T& item, const QString& key) const
    {
        return m_keyIn != nullptr ? m_keyIn(item) == key : m_keyOf(item) == key;
    }

    KeyOf m_keyOf;
    KeyIn m_keyIn = nullptr;
    Same m_same;
    QList<T> m_items;
    // Known to hold no key twice (an update that looked at every key found none repeated).
    bool m_keysUnique = false;
};
