#pragma once

#include <platform/preferences/preferences_store.h>

#include <QMap>
#include <QSet>

namespace platform {

// An in-memory preferences store for tests: it can be told to fail reads or writes (all keys,
// chosen keys, or the next few writes) and records every write and remove in order. A batch is
// whole or absent, as in the real store: a change of it that fails leaves every key as it was.
class FakePreferencesStore final : public PreferencesStore {
public:
    struct Write {
        QString key;
        std::optional<PreferenceValue> value; // nothing for a remove
    };

    QCoro::Task<std::optional<PreferenceValue>> value(QString key) override;
    QCoro::Task<void> setValue(QString key, PreferenceValue value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> writeBatch(QList<PreferenceChange> changes) override;
    QCoro::Task<QStringList> keys() override;

    // Direct access, bypassing the failure switches and the write log.
    const QMap<QString, PreferenceValue>& contents() const { return m_values; }
    void put(const QString& key, PreferenceValue value) { m_values.insert(key, std::move(value)); }
    std::optional<QString> storedString(const QString& key) const;

    void setFailAllReads(bool fail) { m_failAllReads = fail; }
    void setFailAllWrites(bool fail) { m_failAllWrites = fail; }
    void setFailReads(const QString& key, bool fail);
    void setFailWrites(const QString& key, bool fail);
    // The next `count` writes fail, once `passing` more writes have succeeded. Each key of a batch
    // is one write (so a batch can fail at its second key after its first one passed); a remove is
    // a write. Reads keep working.
    void failNextWrites(int count, int passing = 0);

    const QList<Write>& writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }

private:
    bool readFails(const QString& key) const { return m_failAllReads || m_failingReads.contains(key); }
    // Whether the next write of `key` fails; counts it against failNextWrites().
    bool takeWriteFailure(const QString& key);

    QMap<QString, PreferenceValue> m_values;
    QList<Write> m_writes;
    bool m_failAllReads = false;
    bool m_failAllWrites = false;
    QSet<QString> m_failingReads;
    QSet<QString> m_failingWrites;
    int m_passingWrites = 0;
    int m_failingWriteCount = 0;
};

} // namespace platform
