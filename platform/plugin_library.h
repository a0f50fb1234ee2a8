#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// The plug-ins that lie beside the binary holding this code (libApp.so in the program's folder, or
// a test or benchmark program in the build's bin folder), loaded on their first use and never
// unloaded.
class PluginLibrary {
public:
    // Where the plug-in `fileName` is looked for.
    static QString path(const char* fileName);
    // Loads the plug-in (thread-safe; a loaded one is answered at once) and finds its exported
    // function `entryPoint`; null with a one-line reason naming the file in `error`.
    static QFunctionPointer resolve(const char* fileName, const char* entryPoint, QString* error);
};

} // namespace platform
