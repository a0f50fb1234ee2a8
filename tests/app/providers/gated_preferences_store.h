#pragma once

#include <tests/support/doubles/fake_preferences_store.h>

#include <QObject>

#include <qcoro/qcorosignal.h>

// Opens held writes of a GatedPreferencesStore.
class WriteGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// An in-memory preferences store whose writes (and, when asked, reads) can be held until the test
// lets them through, so that a test can act while an operation waits on the store.
class GatedPreferencesStore final : public platform::PreferencesStore {
public:
    QCoro::Task<std::optional<platform::PreferenceValue>> value(QString key) override
    {
        if (m_holdReads) {
            co_await holdIfClosed();
        }
        co_return co_await m_inner.value(std::move(key));
    }

    QCoro::Task<void> setValue(QString key, platform::PreferenceValue newValue) override
    {
        co_await holdIfClosed();
        co_await m_inner.setValue(std::move(key), std::move(newValue));
    }

    QCoro::Task<void> remove(QString key) override
    {
        co_await holdIfClosed();
        co_await m_inner.remove(std::move(key));
    }

    QCoro::Task<void> writeBatch(QList<platform::PreferenceChange> changes) override
    {
        co_await holdIfClosed();
        co_await m_inner.writeBatch(std::move(changes));
    }

    QCoro::Task<QStringList> keys() override { return m_inner.keys(); }

    platform::FakePreferencesStore& inner() { return m_inner; }
    void close(bool holdReadsToo = false)
    {
        m_closed = true;
        m_holdReads = holdReadsToo;
    }
    // Lets every held write go on (they finish during the next event processing).
    void open()
    {
        m_closed = false;
        m_holdReads = false;
        emit m_gate.opened();
    }
    int held() const { return m_held; }

private:
    QCoro::Task<void> holdIfClosed()
    {
        if (!m_closed) {
            co_return;
        }
        ++m_held;
        co_await qCoro(&m_gate, &WriteGate::opened);
        --m_held;
    }

    platform::FakePreferencesStore m_inner;
    WriteGate m_gate;
    bool m_closed = false;
    bool m_holdReads = false;
    int m_held = 0;
};
