/*
 * Starts the application in order: check that the library file exists, load it, resolve the C
 * entry point and call it with the host's table, where the first step to fail ends the sequence
 * with a one-line error.
 */
#include "app_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace engine {

QString AppLoader::defaultLibraryPath()
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(GW_APP_LIBRARY_NAME);
}

AppLoader::Result AppLoader::load(const QString& libraryPath, const GwAppHost& host)
{
    if (!QFileInfo::exists(libraryPath)) {
        return {false, u"Cannot start: the application library %1 is missing"_s.arg(libraryPath)};
    }
    // Never unloaded: widgets and code of the library live until the process ends.
    QLibrary library(libraryPath);
    // Symbols are all bound during load(), so one that cannot be resolved is reported here as a
    // load error instead of surfacing later, when the application first calls it.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        return {false, u"Cannot start: the application library %1 cannot be loaded: %2"_s.arg(libraryPath,
                                                                                              library.errorString())};
    }
    auto entry = reinterpret_cast<GwAppMainFn>(library.resolve(GW_APP_ENTRY_POINT));
    if (entry == nullptr) {
        return {false, u"Cannot start: the application library %1 has no entry point %2"_s.arg(
                           libraryPath, QString::fromLatin1(GW_APP_ENTRY_POINT))};
    }
    const int status = entry(&host);
    // A non-zero status is a failed start even though the library stays loaded.
    if (status != 0) {
        return {false, u"Cannot start: the application library %1 failed to start (status %2)"_s.arg(libraryPath)
                           .arg(status)};
    }
    return {true, {}};
}

} // namespace engine
