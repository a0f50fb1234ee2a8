// The desktop host: opens the main window, starts the engine that loads libApp.so, and runs the
// event loop until the last window closes.

#include <engine/app_loader.h>
#include <host/app_delegate.h>
#include <host/main_host_window.h>
#include <host/media/ffmpeg_log.h>

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    host::FfmpegLog::install();
    host::AppDelegate::configure(application);

    host::MainHostWindow window;
    QString error;
    if (!window.awakeFromNib(engine::AppLoader::defaultLibraryPath(), &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    window.show();
    return QApplication::exec();
}
