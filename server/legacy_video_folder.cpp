#include "legacy_video_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace server {
namespace {

constexpr char kMovingSuffix[] = ".moving";
constexpr auto kEveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// rename(2): one step on one volume; false (errno EXDEV) across volumes.
bool renamePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool forceToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Copies a file or a folder (with everything in it) to `to`, each file forced to disk, keeping the
// owner-only modes the video service gave them.
bool copyTree(const QString& from, const QString& to, QString* error)
{
    const QFileInfo info(from);
    if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
        *error = u"%1 is neither a file nor a folder"_s.arg(from);
        return false;
    }
    if (info.isFile()) {
        if (!QFile::copy(from, to) || !QFile::setPermissions(to, info.permissions()) || !forceToDisk(to)) {
            *error = u"cannot copy %1 to %2"_s.arg(from, to);
            return false;
        }
        return true;
    }
    if (!QDir().mkdir(to) || !QFile::setPermissions(to, info.permissions())) {
        *error = u"cannot make %1"_s.arg(to);
        return false;
    }
    const QDir source(from);
    for (const QString& name : source.entryList(kEveryEntry)) {
        if (!copyTree(source.filePath(name), QDir(to).filePath(name), error)) {
            return false;
        }
    }
    return true;
}

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
}

// Moves `from` to `to`, which does not exist: renamed, or copied beside its place and renamed into
// it; the source goes only once the copy is whole in place.
bool movePath(const QString& from, const QString& to, QString* error)
{
    if (renamePath(from, to)) {
        return true;
    }
    if (errno != EXDEV) {
        *error = u"cannot move %1 to %2: %3"_s.arg(from, to, systemError());
        return false;
    }
    const QString staged = to + QLatin1String(kMovingSuffix);
    removeTree(staged); // what a move cut off before left
    if (!copyTree(from, staged, error)) {
        removeTree(staged);
        return false;
    }
    if (!renamePath(staged, to)) {
        *error = u"cannot move %1 to %2: %3"_s.arg(staged, to, systemError());
        removeTree(staged);
        return false;
    }
    forceToDisk(QFileInfo(to).absolutePath());
    if (!removeTree(from)) {
        *error = u"moved %1 to %2 but cannot remove it from the old place"_s.arg(from, to);
        return false;
    }
    return true;
}

// Moves every entry of the folder `from` into the folder `to`, merging folders of the same name;
// a file whose name `to` holds stays where it is.
bool mergeInto(const QString& from, const QString& to, LegacyVideoFolder::Outcome& outcome)
{
    const QDir source(from);
    for (const QString& name : source.entryList(kEveryEntry)) {
        const QString sourcePath = source.filePath(name);
        const QString targetPath = QDir(to).filePath(name);
        const QFileInfo target(targetPath);
        if (!target.exists() && !target.isSymLink()) {
            if (!movePath(sourcePath, targetPath, &outcome.error)) {
                return false;
            }
            ++outcome.moved;
            continue;
        }
        const QFileInfo sourceInfo(sourcePath);
        if (sourceInfo.isDir() && !sourceInfo.isSymLink() && target.isDir() && !target.isSymLink()) {
            if (!mergeInto(sourcePath, targetPath, outcome)) {
                return false;
            }
            continue;
        }
        outcome.keptBack.append(sourcePath);
    }
    // Gone when emptied; kept (with what could not be moved) otherwise.
    QDir().rmdir(from);
    return true;
}

} // namespace

LegacyVideoFolder::Outcome LegacyVideoFolder::moveInto(const QString& dataFolder, const QString& mediaFolder)
{
    Outcome outcome;
    const QString from = QDir(dataFolder).filePath(u"video"_s);
    const QString to = QDir(mediaFolder).filePath(u"video"_s);
    const QFileInfo old(from);
    if (!old.isDir() || old.isSymLink()) {
        return outcome;
    }
    const QFileInfo now(to);
    if (now.exists() && old.canonicalFilePath() == now.canonicalFilePath()) {
        return outcome; // the media folder is the data folder
    }
    if (!now.exists()) {
        if (!QDir().mkpath(mediaFolder)) {
            outcome.ok = false;
            outcome.error = u"cannot make "_s + mediaFolder;
            return outcome;
        }
        outcome.ok = movePath(from, to, &outcome.error);
        outcome.moved = outcome.ok ? 1 : 0;
        return outcome;
    }
    if (!now.isDir()) {
        outcome.ok = false;
        outcome.error = to + u" is not a folder"_s;
        return outcome;
    }
    outcome.ok = mergeInto(from, to, outcome);
    return outcome;
}

} // namespace server
