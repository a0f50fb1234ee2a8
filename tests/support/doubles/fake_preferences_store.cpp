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
    if (writeFails(key)) {
        throw PreferencesError(u"Simulated write failure of \"%1\""_s.arg(key));
    }
    m_values.insert(key, newValue);
    m_writes.append(Write{key, std::move(newValue)});
    co_return;
}

QCoro::Task<void> FakePreferencesStore::remove(QString key)
{
    if (writeFails(key)) {
        throw PreferencesError(u"Simulated remove failure of \"%1\""_s.arg(key));
    }
    m_values.remove(key);
    m_writes.append(Write{key, std::nullopt});
    co_return;
}

QCoro::Task<QStringList> FakePreferencesStore::keys()
{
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
