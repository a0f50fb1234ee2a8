// The entry point of libApp.so: the host hands over its messenger table and the window's content
// area, and the application starts there on the embedded cloud backend in its data folder.

#include <app/gridwright_app.h>

#include <engine/app_interface.h>

#include <QDesktopServices>
#include <QUrl>

extern "C" __attribute__((visibility("default"))) int gridwright_app_main(const GwAppHost* host)
{
    platform::CloudApp::Options options;
    // Google and Apple sign-in finish in the system browser.
    options.openBrowser = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    return GridwrightApp::startApplication(host, std::move(options));
}
