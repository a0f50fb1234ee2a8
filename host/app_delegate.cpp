#include "app_delegate.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace host {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

void AppDelegate::configure(QApplication& application)
{
    QApplication::setApplicationName(u"Gridwright"_s);
    QApplication::setApplicationDisplayName(u"Gridwright"_s);
    QApplication::setDesktopFileName(u"gridwright"_s);
    application.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace host
