#pragma once

#include <app/models/local_date_time.h>

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class TimerSource;

namespace platform {
class Clock;
}

// The one-line cloud-sync status under a playbook's title. It holds no data of its own: the screen
// passes the playbook store's sync state with setState() each time it rebuilds. With cloud sync
// off it is hidden and takes no space. A timer redraws it every 30 s while it is shown, so that
// the age it tells advances without any change of state.
class LastSyncedIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 30000;
    static constexpr QRgb kTextColor = 0xFF9E9E9E;

    struct State {
        bool cloudSyncEnabled = false;
        bool isOnline = true;
        bool isSyncing = false;
        std::optional<LocalDateTime> lastSyncedAt;
        int pendingEdits = 0;
    };

    // `clock` and the timer are injectable (tests); the system clock and a real timer otherwise.
    explicit LastSyncedIndicator(QWidget* parent = nullptr);
    LastSyncedIndicator(const platform::Clock& clock, std::unique_ptr<TimerSource> timer, QWidget* parent = nullptr);
    ~LastSyncedIndicator() override;

    void setState(const State& state);
    const State& state() const { return m_state; }
    // The text shown now (empty when nothing is shown).
    QString text() const;
    QLabel* label() const { return m_label; }

    // The text for a state at a time; empty for nothing.
    static QString textFor(const State& state, const QDateTime& now);
    // "just now", "<m>m ago", "<h>h ago" or "<d>d ago" for the time from `then` to `now`.
    static QString _formatAge(const QDateTime& then, const QDateTime& now);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void scheduleRefresh();

    const platform::Clock& m_clock;
    std::unique_ptr<TimerSource> m_refreshTimer;
    State m_state;
    QString m_fullText;
    QLabel* m_label = nullptr;
};
