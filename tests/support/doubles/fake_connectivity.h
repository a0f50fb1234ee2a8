#pragma once

#include <platform/connectivity/connectivity.h>

namespace platform {

// A connectivity source that tests drive: set the state, report errors, make checks fail.
class FakeConnectivity final : public Connectivity {
    Q_OBJECT

public:
    explicit FakeConnectivity(bool online = true, QObject* parent = nullptr);

    // Changes the state; subscribers hear of it when it differs from the last.
    void setOnline(bool online) { updateOnline(online); }
    // Reports an error to subscribers, as a platform stream error would.
    void reportError(const QString& message) { emit errorOccurred(message); }
    // While set (non-empty), checkOnline() fails with this reason.
    void setCheckFailure(const QString& reason) { m_checkFailure = reason; }
    int checkCount() const { return m_checkCount; }

    QCoro::Task<bool> checkOnline() override;

private:
    QString m_checkFailure;
    int m_checkCount = 0;
};

} // namespace platform
