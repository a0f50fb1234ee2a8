#pragma once

#include <QObject>

class QApplication;
class QWidget;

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

    // Gives the application its window icon once `window` has shown its first picture. The icon
    // is an SVG drawn through Qt's icon engine plug-in in every size the window system takes,
    // which would otherwise delay that picture; the desktop shows the icon a moment later.
    static void setWindowIconAfterFirstPicture(QWidget& window);
};

} // namespace host
