#pragma once

#include <engine/app_interface.h>

#include <QString>

namespace engine {

// Opens libApp.so and starts the application through its one exported C entry point.
class AppLoader {
public:
    struct Result {
        bool ok = false;
        QString error; // one line naming the file when loading failed
    };

    // The library's path beside the running executable.
    static QString defaultLibraryPath();

    // Loads the library (it stays loaded for the life of the process) and calls its entry point.
    static Result load(const QString& libraryPath, const GwAppHost& host);
};

} // namespace engine
