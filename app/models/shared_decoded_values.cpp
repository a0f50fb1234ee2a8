/*
 * Swaps a freshly decoded text or short list for an equal one met earlier on the same thread.
 * Texts are looked up directly in a set, while lists are first turned into a byte key for a hash.
 * The tables are thread-local, so they need no lock, and nothing is taken out of them while the
 * thread lives.
 */
#include "shared_decoded_values.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

namespace shared_decoded_values {

namespace {

// One byte per entry: a list's key.
template <typename Entry, typename Code>
QByteArray keyOf(const QList<Entry>& list, Code code)
{
    // The bytes may start uninitialized because the loop writes each of them.
    QByteArray key(list.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < list.size(); ++i) {
        key[i] = code(list.at(i));
    }
    return key;
}

template <typename Entry, typename Code>
QList<Entry> sharedList(QHash<QByteArray, QList<Entry>>& table, QList<Entry> value, Code code)
{
    if (value.isEmpty() || value.size() > kMaxListLength) {
        return value;
    }
    const QByteArray key = keyOf(value, code);
    const auto found = table.constFind(key);
    if (found != table.cend()) {
        return *found;
    }
    // A full table still answers for the values it holds; it only stops taking new ones.
    if (table.size() < kMaxEntries) {
        table.insert(key, value);
    }
    return value;
}

} // namespace

QString text(QString value)
{
    thread_local QSet<QString> seen;
    if (value.isEmpty() || value.size() > kMaxTextLength) {
        return value;
    }
    const auto found = seen.constFind(value);
    if (found != seen.cend()) {
        return *found;
    }
    if (seen.size() < kMaxEntries) {
        seen.insert(value);
    }
    return value;
}

QList<LineStyle> styles(QList<LineStyle> value)
{
    thread_local QHash<QByteArray, QList<LineStyle>> seen;
    return sharedList(seen, std::move(value), [](LineStyle style) { return char('a' + static_cast<int>(style)); });
}

QList<std::optional<LineTip>> tips(QList<std::optional<LineTip>> value)
{
    thread_local QHash<QByteArray, QList<std::optional<LineTip>>> seen;
    return sharedList(seen, std::move(value), [](const std::optional<LineTip>& tip) {
        // An absent tip gets '-', which is not among the letters counted up from 'a', so a gap and
        // a tip in the same place give different keys.
        return tip ? char('a' + static_cast<int>(*tip)) : '-';
    });
}

} // namespace shared_decoded_values
