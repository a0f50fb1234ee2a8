#pragma once

#include <app/services/local_takes.h>
#include <app/utils/timer_source.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace platform {
class Clock;
}

// Runs LocalTakes::prune shortly after start and then once a day, so that recorded takes do not
// pile up in the takes folder. Each run's outcome is logged; a failure never reaches a screen.
class LocalTakesPruning : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRunDelayMs = 15'000;
    static constexpr int kRunEveryMs = 24 * 60 * 60 * 1000;

    struct Dependencies {
        QPointer<LocalTakes> takes;
        LocalTakes::ReadStandings readStandings;
        // The files that queued uploads (and a recording) still need.
        std::function<QSet<QString>()> namedPaths;
        // The system clock when none.
        const platform::Clock* clock = nullptr;
        // Qt's timer when none.
        std::unique_ptr<TimerSource> timer;
    };

    explicit LocalTakesPruning(Dependencies dependencies, QObject* parent = nullptr);
    ~LocalTakesPruning() override;

    void start();
    QCoro::Task<LocalTakes::PruneResult> runOnce();

private:
    void schedule(int delayMs);

    Dependencies m_dependencies;
    bool m_running = false;
};
