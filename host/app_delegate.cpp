#include "app_delegate.h"

#include <QApplication>
#include <QIcon>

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
    QApplication::setWindowIcon(QIcon(u":/gridwright/gridwright.svg"_s));
    application.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace host
