#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace engine {
class MethodChannel;
} // namespace engine

namespace host {

class HostMedia;

// Loads the host media plug-in (kFileName) and makes its handlers. The plug-in stays loaded for the
// rest of the process.
class HostMediaLibrary {
public:
    static constexpr char kFileName[] = "libGridwrightHostMedia.so";

    // The plug-in's place beside the application library at `appLibraryPath`.
    static QString pathBeside(const QString& appLibraryPath);

    // The handlers, or null with a one-line reason in `error` naming the file.
    static std::unique_ptr<HostMedia> create(const QString& pluginPath, QWidget* window,
                                             engine::MethodChannel* recordChannel, QString* error);
};

} // namespace host
