#include "plugin_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace platform {

QString PluginLibrary::path(const char* fileName)
{
    // The folder of the shared object (or program) this function was linked into. A program
    // started by a relative name may be reported by that name: its own folder is then Qt's answer.
    QString folder;
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&PluginLibrary::path), &info) != 0 && info.dli_fname != nullptr) {
        const QString object = QFile::decodeName(info.dli_fname);
        if (QFileInfo(object).isAbsolute()) {
            folder = QFileInfo(object).absolutePath();
        }
    }
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
    }
    return QDir(folder).filePath(QLatin1String(fileName));
}

QFunctionPointer PluginLibrary::resolve(const char* fileName, const char* entryPoint, QString* error)
{
    // QLibrary counts loads and keeps the library loaded once it is; the handle is never unloaded.
    QLibrary library(path(fileName));
    if (!library.load()) {
        *error = library.errorString();
        return nullptr;
    }
    const QFunctionPointer entry = library.resolve(entryPoint);
    if (entry == nullptr) {
        *error = u"%1 has no %2."_s.arg(library.fileName(), QLatin1String(entryPoint));
    }
    return entry;
}

} // namespace platform
