/*
 * Checks where a take may be stored, and names its unfinished file. check() goes from the text of
 * the path to the file system: its form and file name, then the real folder behind it, then what
 * already lies there. The path it returns is rebuilt from the resolved takes folder.
 */
#include "take_file_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace host {

MediaResult<QString> TakeFileLocation::check(const QString& path, const QString& takesFolder)
{
    using Result = MediaResult<QString>;
    static const QRegularExpression plainName(u"^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"_s);
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return Result::failure(u"The take's path must be absolute"_s);
    }
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (name.size() > kMaxNameLength || !plainName.match(name).hasMatch() || name.contains(u".."_s)) {
        return Result::failure(u"The take's file name is not allowed: "_s + name);
    }
    if (takesFolder.isEmpty() || !QDir().mkpath(takesFolder)) {
        return Result::failure(u"The takes folder can't be created"_s);
    }
    // The folder given (raw, so that ".." can't climb out of it) must be the takes folder itself.
    const QString folder = QFileInfo(path.left(path.size() - name.size())).canonicalFilePath();
    const QString takes = QFileInfo(takesFolder).canonicalFilePath();
    // The folder is empty when it doesn't exist. The cleanPath() test also turns away spellings
    // such as a doubled slash, which still resolve to the takes folder.
    if (folder.isEmpty() || folder != takes || QDir::cleanPath(path) != path) {
        return Result::failure(u"Takes are kept only in the film_takes folder"_s);
    }
    struct stat status {};
    // lstat() looks at the entry itself, so a link is refused, not followed; a name that doesn't
    // exist yet passes.
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return Result::failure(u"The take's path is not a plain file"_s);
    }
    return QString(takes + u'/' + name);
}

QString TakeFileLocation::partialPath(const QString& finalPath)
{
    // take.mp4 becomes .take.mp4.partial, which check() would refuse as a final name for its
    // leading dot.
    const QFileInfo file(finalPath);
    return file.path() + u"/."_s + file.fileName() + u".partial"_s;
}

} // namespace host
