#include "app_delegate.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace host {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

void AppDelegate::configure(QApplication& application)
{
    QApplication::setApplicationName(u"Gridwright"_s);
    QApplication::setApplicationDisplayName(u"Gridwright"_s);
    QApplication::setApplicationVersion(u"1.0.0"_s);
    // The organisation is named by its domain only: an organisation name would move the data and
    // settings folders (~/.local/share/Gridwright, ~/.config/Gridwright) and leave what users
    // have stored behind.
    QApplication::setOrganizationDomain(u"gridwright.invalid"_s);
    QApplication::setDesktopFileName(u"gridwright"_s);
    application.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

namespace {

// Watches a window for its first exposure. The widget paints it while the exposure is handled, so
// a call queued then runs after the first picture is on screen.
class FirstPictureWatcher : public QObject {
public:
    explicit FirstPictureWatcher(QWindow* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                qApp, [] { QApplication::setWindowIcon(QIcon(u":/gridwright/gridwright.svg"_s)); },
                Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void AppDelegate::setWindowIconAfterFirstPicture(QWidget& window)
{
    window.winId(); // makes the native window to watch
    new FirstPictureWatcher(window.windowHandle());
}

} // namespace host
