#pragma once

#include <QObject>

class QApplication;

namespace host {

// The application delegate: the program-wide answers the desktop asks of the host.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);

    // Closing the main window quits the program.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Names the application (this also fixes its data and settings folders) and applies the
    // delegate's answers to the running application.
    static void configure(QApplication& application);
};

} // namespace host
