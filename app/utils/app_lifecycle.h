#pragma once

#include <QObject>

// Where the application stands for its film players: active, inactive (the window hidden or
// minimised) or quitting. One instance serves the application; the film players flush their watch
// time when it turns inactive or quits. Tests set the state themselves.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    enum class State { active, inactive, quitting };
    Q_ENUM(State)

    explicit AppLifecycle(QObject* parent = nullptr);

    State state() const { return m_state; }
    // Notifies only on a change; quitting is final.
    void setState(State state);
    // Follows the running application: its state changes, and quitting when it is about to quit.
    void followApplication();

signals:
    void stateChanged(AppLifecycle::State state);

private:
    State m_state = State::active;
};
