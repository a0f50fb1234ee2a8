/*
 * Implements the one-shot timer with a single-shot QTimer whose time-out runs the stored callback.
 * start() replaces both callback and connection, and stop() drops the callback along with whatever
 * it captured.
 */
#include "one_shot_timer.h"

#include <QTimer>

namespace platform {
namespace {

class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer() { m_timer.setSingleShot(true); }

    void start(int delayMs, std::function<void()> onTimeout) override
    {
        m_onTimeout = std::move(onTimeout);
        // Without this, each restart would add one more connection to the same signal.
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The call may start this timer again or destroy it: take it out first.
            const std::function<void()> call = std::exchange(m_onTimeout, {});
            if (call) {
                call();
            }
        });
        // A negative delay counts as 0, so -5 fires on the next turn of the event loop, not inside
        // start().
        m_timer.start(delayMs < 0 ? 0 : delayMs);
    }

    void stop() override
    {
        m_timer.stop();
        m_onTimeout = nullptr;
    }

    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
    std::function<void()> m_onTimeout;
};

} // namespace

std::unique_ptr<OneShotTimer> makeQtOneShotTimer()
{
    return std::make_unique<QtOneShotTimer>();
}

} // namespace platform
