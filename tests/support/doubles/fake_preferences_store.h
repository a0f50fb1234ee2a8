#pragma once

#include <platform/preferences/preferences_store.h>

#include <QMap>
#include <QSet>

namespace platform {

// An in-memory preferences store for tests: it can be told to fail reads or writes (all keys or
// chosen ones) and records every write and remove in order.
class FakePreferencesStore final : public PreferencesStore {
public:
    struct Write {
        QString key;
        std::optional<PreferenceValue> value; // nothing for a remove
    };

    QCoro::Task<std::optional<PreferenceValue>> value(QString key) override;
    QCoro::Task<void> setValue(QString key, PreferenceValue value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<QStringList> keys() override;

    // Direct access, bypassing the failure switches and the write log.
    const QMap<QString, PreferenceValue>& contents() const { return m_values; }
    void put(const QString& key, PreferenceValue value) { m_values.insert(key, std::move(value)); }
    std::optional<QString> storedString(const QString& key) const;

    void setFailAllReads(bool fail) { m_failAllReads = fail; }
    void setFailAllWrites(bool fail) { m_failAllWrites = fail; }
    void setFailReads(const QString& key, bool fail);
    void setFailWrites(const QString& key, bool fail);

    const QList<Write>& writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }

private:
    bool readFails(const QString& key) const { return m_failAllReads || m_failingReads.contains(key); }
    bool writeFails(const QString& key) const { return m_failAllWrites || m_failingWrites.contains(key); }

    QMap<QString, PreferenceValue> m_values;
    QList<Write> m_writes;
    bool m_failAllReads = false;
    bool m_failAllWrites = false;
    QSet<QString> m_failingReads;
    QSet<QString> m_failingWrites;
};

} // namespace platform
