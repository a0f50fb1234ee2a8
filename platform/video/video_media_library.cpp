#include "video_media_library.h"

#include <platform/video/video_media.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace platform {

QString VideoMediaLibrary::path()
{
    // The folder of the shared object (or program) this function was linked into. A program
    // started by a relative name may be reported by that name: its own folder is then Qt's answer.
    QString folder;
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&VideoMediaLibrary::path), &info) != 0 && info.dli_fname != nullptr) {
        const QString object = QFile::decodeName(info.dli_fname);
        if (QFileInfo(object).isAbsolute()) {
            folder = QFileInfo(object).absolutePath();
        }
    }
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
    }
    return QDir(folder).filePath(QLatin1String(kFileName));
}

const VideoMedia* VideoMediaLibrary::load(QString* error)
{
    // QLibrary counts loads and keeps the library loaded once it is; the handle is never unloaded.
    QLibrary library(path());
    if (!library.load()) {
        *error = u"The video tools cannot be loaded: %1"_s.arg(library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<VideoMediaEntry>(library.resolve(kVideoMediaEntryPoint));
    const VideoMedia* media = entry != nullptr ? entry() : nullptr;
    if (media == nullptr) {
        *error = u"The video tools cannot be loaded: %1 has no %2."_s.arg(library.fileName(),
                                                                          QLatin1String(kVideoMediaEntryPoint));
    }
    return media;
}

} // namespace platform
