#pragma once

#include <app/models/last_synced_text.h>

#include <QLabel>
#include <QPointer>

#include <memory>

class PlayProvider;
class TimerSource;

namespace platform {
class Clock;
}

// The one line under the playbook title that tells how the cloud copy stands (lastSyncedText): it
// reads the store's sync state whenever the store's library changes, and redraws every 30 seconds
// so that the age stays true. Hidden while it has nothing to say.
class LastSyncedIndicator : public QLabel {
    Q_OBJECT
public:
    static constexpr int kRedrawIntervalMs = 30'000;

    LastSyncedIndicator(PlayProvider* store, platform::Clock& clock, QWidget* parent = nullptr);
    ~LastSyncedIndicator() override;

    // Replaces the redraw timer (tests drive a manual one).
    void setTimerSource(std::unique_ptr<TimerSource> timer);

private:
    void refresh();
    void scheduleRedraw();

    QPointer<PlayProvider> m_store;
    platform::Clock& m_clock;
    std::unique_ptr<TimerSource> m_timer;
};
