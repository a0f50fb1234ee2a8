/*
 * Wraps another preferences store, hands each call on to it and tallies reads and writes by key.
 * Counts go up before the inner store is awaited, so a call that then fails is counted too. A
 * removal counts as a write, and keys() counts as neither.
 */
#include "counting_preferences_store.h"

namespace platform {

QCoro::Task<std::optional<PreferenceValue>> CountingPreferencesStore::value(QString key)
{
    ++m_reads[key];
    co_return co_await m_inner.value(std::move(key));
}

QCoro::Task<void> CountingPreferencesStore::setValue(QString key, PreferenceValue newValue)
{
    ++m_writes[key];
    co_await m_inner.setValue(std::move(key), std::move(newValue));
}

QCoro::Task<void> CountingPreferencesStore::remove(QString key)
{
    ++m_writes[key];
    co_await m_inner.remove(std::move(key));
}

QCoro::Task<void> CountingPreferencesStore::writeBatch(QList<PreferenceChange> changes)
{
    // Counting comes before the list is moved away. A key changed twice in one batch adds two
    // writes.
    for (const PreferenceChange& change : changes) {
        ++m_writes[change.key];
    }
    co_await m_inner.writeBatch(std::move(changes));
}

QCoro::Task<QStringList> CountingPreferencesStore::keys()
{
    co_return co_await m_inner.keys();
}

QCoro::Task<TextRead> CountingPreferencesStore::readText(QString key, TextReader read)
{
    ++m_reads[key];
    co_return co_await m_inner.readText(std::move(key), std::move(read));
}

QCoro::Task<TextRead> CountingPreferencesStore::readJsonList(QString key, TextReader read, ElementsReader readElements)
{
    ++m_reads[key];
    co_return co_await m_inner.readJsonList(std::move(key), std::move(read), std::move(readElements));
}

} // namespace platform
