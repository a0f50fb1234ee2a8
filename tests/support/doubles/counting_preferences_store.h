#pragma once

#include <platform/preferences/preferences_store.h>

#include <QHash>
#include <QString>

namespace platform {

// A preferences store that passes every operation on to another and counts the reads of each key
// (value(), readText(), readJsonList() and the typed reads made of them) and its writes, so that a
// test can tell how often something was read.
class CountingPreferencesStore final : public PreferencesStore {
public:
    explicit CountingPreferencesStore(PreferencesStore& inner) : m_inner(inner) {}

    QCoro::Task<std::optional<PreferenceValue>> value(QString key) override;
    QCoro::Task<void> setValue(QString key, PreferenceValue value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> writeBatch(QList<PreferenceChange> changes) override;
    QCoro::Task<QStringList> keys() override;
    QCoro::Task<TextRead> readText(QString key, TextReader read) override;
    QCoro::Task<TextRead> readJsonList(QString key, TextReader read, ElementsReader readElements) override;

    // Reads of each key since the last forgetCounts(), by key.
    const QHash<QString, int>& reads() const { return m_reads; }
    int readsOf(const QString& key) const { return m_reads.value(key); }
    int writesOf(const QString& key) const { return m_writes.value(key); }
    void forgetCounts()
    {
        m_reads.clear();
        m_writes.clear();
    }

private:
    PreferencesStore& m_inner;
    QHash<QString, int> m_reads;
    QHash<QString, int> m_writes;
};

} // namespace platform
