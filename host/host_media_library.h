#pragma once

#include <host/host_media.h>

#include <QString>

#include <memory>

class QWidget;

namespace engine {
class MethodChannel;
} // namespace engine

namespace host {

// Loads the host media plug-in (kFileName) and makes its handlers. The plug-in stays loaded for the
// rest of the process.
class HostMediaLibrary {
public:
    static constexpr char kFileName[] = "libGridwrightHostMedia.so";

    // The plug-in's place beside the application library at `appLibraryPath`.
    static QString pathBeside(const QString& appLibraryPath);

    // Loads the plug-in's file and answers its entry point, or null with a one-line reason in
    // `error` naming the file. Callable from any thread; makes no handlers.
    static HostMediaEntry loadEntry(const QString& pluginPath, QString* error);

    // The handlers (loadEntry, then the entry point on the calling thread), or null with the
    // reason in `error`.
    static std::unique_ptr<HostMedia> create(const QString& pluginPath, QWidget* window,
                                             engine::MethodChannel* recordChannel, QString* error);
};

} // namespace host
