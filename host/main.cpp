// The desktop host: opens the main window, starts the engine that loads libApp.so, and runs the
// event loop until the last window closes. One copy runs per data folder: a second start brings
// the running window to the front and ends.

#include <engine/app_loader.h>
#include <host/app_delegate.h>
#include <host/main_host_window.h>
#include <host/single_instance.h>
#include <host/window_image_prefault.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    host::AppDelegate::configure(application);

    // The folder the application keeps its data in (the embedded backend's default).
    host::SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    switch (instance.claim()) {
    case host::SingleInstance::Role::primary:
        break;
    case host::SingleInstance::Role::secondary:
        return 0;
    case host::SingleInstance::Role::failed:
        std::fprintf(stderr, "%s\n", instance.failureReason().toLocal8Bit().constData());
        return 1;
    }

    // The first window asks the session bus whether assistive technology listens, and a session
    // bus that is not running yet is looked for (and started) first, which can take tens of
    // milliseconds of waiting. Qt connects once for every thread: the connection is made here on a
    // thread of its own while the application loads and opens its stores.
    std::jthread sessionBus([] { (void)QDBusConnection::sessionBus(); });
    // Qt's font database is filled from fontconfig on first use, some 15-20 ms; the first screen
    // needs it for its first line of text. It is filled here (the database is thread-safe) while
    // the application loads.
    std::jthread fontDatabase([] { (void)QFontDatabase::families(); });
    auto window = std::make_unique<host::MainHostWindow>();
    // The window's image is made now and its memory made present on a thread of its own while
    // the application loads, instead of page by page in the first paint.
    host::WindowImagePrefault windowImage(*window);
    QObject::connect(&instance, &host::SingleInstance::activationRequested, window.get(),
                     &host::MainHostWindow::bringToFront);
    QString error;
    if (!window->awakeFromNib(engine::AppLoader::defaultLibraryPath(), &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    host::AppDelegate::setWindowIconAfterFirstPicture(*window);
    windowImage.finish();
    window->show();
    const int status = QApplication::exec();
    // Closing the application closes its stores, which writes what they hold. Then the process
    // ends at once instead of waiting for work nobody needs any more (a name lookup of a network
    // request, thread pools winding down).
    window.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
