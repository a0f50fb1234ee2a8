#pragma once

#include <host/idle_inhibitor.h>

#include <QObject>

#include <optional>

namespace host {

// Keeps the display awake through the desktop's idle-inhibit service on the session bus
// (org.freedesktop.ScreenSaver), best effort: where there is no such service the program goes on
// and a line on standard error says so. Calls to the bus never wait.
class DBusIdleInhibitor final : public QObject, public IdleInhibitor {
    Q_OBJECT
public:
    explicit DBusIdleInhibitor(QObject* parent = nullptr);
    ~DBusIdleInhibitor() override;

    void begin(const QString& reason) override;
    void end() override;

private:
    void release(uint cookie);

    bool m_held = false;
    int m_request = 0; // numbers the begin calls, so a late answer to an ended one is released
    std::optional<uint> m_cookie;
};

} // namespace host
