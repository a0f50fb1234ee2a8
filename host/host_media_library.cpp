/*
 * Works out where the plug-in lies, loads it and looks up its exported function. create builds on
 * loadEntry, so both report a failure in the same way; `error` must point to a string, since the
 * reason is written straight into it.
 */
#include "host_media_library.h"

#include <host/host_media.h>

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace host {

QString HostMediaLibrary::pathBeside(const QString& appLibraryPath)
{
    // Only the path is worked out, not whether the file exists: /opt/app/libApp.so gives
    // /opt/app/libGridwrightHostMedia.so.
    return QFileInfo(appLibraryPath).absoluteDir().filePath(QLatin1String(kFileName));
}

HostMediaEntry HostMediaLibrary::loadEntry(const QString& pluginPath, QString* error)
{
    // The library is never unloaded: the handlers' code must outlive them.
    QLibrary library(pluginPath);
    if (!library.load()) {
        *error = u"The film tools cannot be loaded: %1"_s.arg(library.errorString());
        return nullptr;
    }
    // The compiler can't check this cast, so HostMediaEntry and the exported function's signature
    // must change together.
    const auto entry = reinterpret_cast<HostMediaEntry>(library.resolve(kHostMediaEntryPoint));
    if (entry == nullptr) {
        *error = u"The film tools cannot be loaded: %1 has no %2."_s.arg(pluginPath, QLatin1String(kHostMediaEntryPoint));
        return nullptr;
    }
    return entry;
}

std::unique_ptr<HostMedia> HostMediaLibrary::create(const QString& pluginPath, QWidget* window,
                                                    engine::MethodChannel* recordChannel, QString* error)
{
    const HostMediaEntry entry = loadEntry(pluginPath, error);
    return entry != nullptr ? std::unique_ptr<HostMedia>(entry(window, recordChannel)) : nullptr;
}

} // namespace host
