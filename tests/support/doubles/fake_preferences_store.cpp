/*
 * Keeps preferences in a map in memory and fails reads or writes on request, by throwing
 * PreferencesError into the awaiting caller. setValue() and remove() become batches of one, so
 * writeBatch() is the one place where write failures apply and the log grows.
 */
#include "fake_preferences_store.h"

using namespace Qt::StringLiterals;

namespace platform {

QCoro::Task<std::optional<PreferenceValue>> FakePreferencesStore::value(QString key)
{
    if (readFails(key)) {
        throw PreferencesError(u"Simulated read failure of \"%1\""_s.arg(key));
    }
    const auto it = m_values.constFind(key);
    if (it == m_values.cend()) {
        co_return std::nullopt;
    }
    co_return *it;
}

QCoro::Task<void> FakePreferencesStore::setValue(QString key, PreferenceValue newValue)
{
    QList<PreferenceChange> changes;
    changes.append(PreferenceChange{.key = std::move(key), .value = std::move(newValue)});
    co_await writeBatch(std::move(changes));
}

QCoro::Task<void> FakePreferencesStore::remove(QString key)
{
    QList<PreferenceChange> changes;
    changes.append(PreferenceChange{.key = std::move(key), .value = std::nullopt});
    co_await writeBatch(std::move(changes));
}

QCoro::Task<void> FakePreferencesStore::writeBatch(QList<PreferenceChange> changes)
{
    // Every change is checked before any is made, so a failure leaves the whole batch unwritten.
    for (const PreferenceChange& change : changes) {
        // Counters used up by a batch stay used when it fails. After failNextWrites(1, 1), a batch
        // of two keys passes its first, fails at its second and leaves both counters at 0.
        if (takeWriteFailure(change.key)) {
            throw PreferencesError(u"Simulated %1 failure of \"%2\""_s.arg(change.removes() ? u"remove"_s : u"write"_s,
                                                                           change.key));
        }
    }
    for (PreferenceChange& change : changes) {
        // A list given element by element is kept as its text.
        std::optional<PreferenceValue> value = change.storedValue();
        if (value) {
            m_values.insert(change.key, *value);
        } else {
            m_values.remove(change.key);
        }
        // The key and value are moved into the log last, after the map has taken its copies.
        m_writes.append(Write{std::move(change.key), std::move(value)});
    }
    co_return;
}

bool FakePreferencesStore::takeWriteFailure(const QString& key)
{
    // The lasting switches come first and leave the counters alone, so a write they fail is not
    // one of those requested by failNextWrites().
    if (m_failAllWrites || m_failingWrites.contains(key)) {
        return true;
    }
    // The passing allowance is spent before any failure: failNextWrites(2, 1) gives pass, fail,
    // fail, then passes again.
    if (m_passingWrites > 0) {
        --m_passingWrites;
        return false;
    }
    if (m_failingWriteCount > 0) {
        --m_failingWriteCount;
        return true;
    }
    return false;
}

void FakePreferencesStore::failNextWrites(int count, int passing)
{
    // Replaces an earlier request instead of adding to it; a count of 0 cancels it, allowance
    // included.
    m_failingWriteCount = count;
    m_passingWrites = count > 0 ? passing : 0;
}

QCoro::Task<QStringList> FakePreferencesStore::keys()
{
    // No single key is read here, so switches set for chosen keys have no effect.
    if (m_failAllReads) {
        throw PreferencesError(u"Simulated read failure"_s);
    }
    co_return m_values.keys();
}

std::optional<QString> FakePreferencesStore::storedString(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend()) {
        return std::nullopt;
    }
    // A stored value of another type gives nothing, just like a missing key.
    if (const QString* text = std::get_if<QString>(&*it)) {
        return *text;
    }
    return std::nullopt;
}

void FakePreferencesStore::setFailReads(const QString& key, bool fail)
{
    if (fail) {
        m_failingReads.insert(key);
    } else {
        m_failingReads.remove(key);
    }
}

void FakePreferencesStore::setFailWrites(const QString& key, bool fail)
{
    if (fail) {
        m_failingWrites.insert(key);
    } else {
        m_failingWrites.remove(key);
    }
}

} // namespace platform
