#pragma once

#include <app/models/film/watch_target_key.h>
#include <app/services/watch_session_recorder.h>
#include <app/utils/app_lifecycle.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The watch accounting of a film player screen: its recorder, a flush whenever the application
// goes inactive or quits (while observed), and a last flush when the screen closes. The writes of
// leaving and closing go to `keepWrite` when there is one, so that they finish within the root
// view's wait before the stores close; otherwise they run on their own. Without a recorder
// (a screen standing alone) every call does nothing.
class PlayerWatchTime : public QObject {
    Q_OBJECT
public:
    using KeepWrite = std::function<void(QCoro::Task<void>)>;

    PlayerWatchTime(std::unique_ptr<WatchSessionRecorder> recorder, KeepWrite keepWrite, QObject* parent = nullptr);
    ~PlayerWatchTime() override;

    // Flushes on every change away from active until dispose().
    void observe(AppLifecycle* lifecycle);

    WatchSessionRecorder* recorder() const { return m_recorder.get(); }
    void setTarget(WatchTargetKey key);
    void tick(bool isPlaying, double positionSec);
    void breakStreak();
    // A write of what is pending (the player paused); it runs on its own.
    void flush();
    // Stops observing and makes the last write; once.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    void keep(QCoro::Task<void> write);

    std::unique_ptr<WatchSessionRecorder> m_recorder;
    KeepWrite m_keepWrite;
    QMetaObject::Connection m_lifecycle;
    bool m_disposed = false;
};
