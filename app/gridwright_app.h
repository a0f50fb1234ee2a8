#pragma once

#include <QPointer>
#include <QWidget>

class HostBridge;

// The root view of the application, filling the host window's content area.
class GridwrightApp : public QWidget {
    Q_OBJECT
public:
    GridwrightApp(HostBridge* bridge, QWidget* parent = nullptr);

    HostBridge* hostBridge() const { return m_bridge; }

private:
    QPointer<HostBridge> m_bridge;
};
