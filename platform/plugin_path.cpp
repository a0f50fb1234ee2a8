/*
 * Asks the dynamic loader which binary holds the anchor's address and joins the plug-in's name to
 * that binary's folder; whether the plug-in exists is not checked.
 */
#include <platform/plugin_path.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

QString pluginPathBeside(const void* anchor, const QString& fileName)
{
    QString folder;
    Dl_info info{};
    if (dladdr(anchor, &info) != 0 && info.dli_fname != nullptr) {
        const QString object = QFile::decodeName(info.dli_fname);
        // A relative name would depend on the current folder.
        if (QFileInfo(object).isAbsolute()) {
            folder = QFileInfo(object).absolutePath();
        }
    }
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
    }
    return QDir(folder).filePath(fileName);
}

} // namespace platform
