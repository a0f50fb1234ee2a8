/*
 * Reads the key file, writes a new one only when that fails, and then reads again, so the key
 * returned is the one on disk. How the first read failed decides how the new key is put in place:
 * a missing file is linked in without overwriting, an unusable one is replaced by a rename.
 */
#include "installation_key.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

enum class Stored { Valid, Missing, Invalid };

Stored readKey(const QByteArray& path, QByteArray* key)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A symbolic link at the key's name fails to open and counts as Invalid, so it is replaced
        // instead of followed.
        return errno == ENOENT ? Stored::Missing : Stored::Invalid;
    }
    struct stat status {};
    QByteArray bytes(InstallationKey::kKeyBytes, Qt::Uninitialized);
    const bool valid = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                       && status.st_size == InstallationKey::kKeyBytes
                       && ::read(fd, bytes.data(), static_cast<size_t>(bytes.size())) == bytes.size();
    ::close(fd);
    if (!valid) {
        return Stored::Invalid;
    }
    *key = bytes;
    return Stored::Valid;
}

// Writes a new key beside the final name and moves it in whole, so no reader ever sees half a key.
bool writeKey(const QByteArray& folder, const QByteArray& path, bool replace)
{
    // mkstemp fills in the X's in place. The shared folder keeps both names on one file system,
    // which link and rename need.
    QByteArray temporary = folder + "/.file_reference.key.XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // owner-only
    if (fd < 0) {
        return false;
    }
    QByteArray key(InstallationKey::kKeyBytes, Qt::Uninitialized);
    // The generator fills whole quint32 words, eight for 32 bytes, so kKeyBytes must stay a
    // multiple of four.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + key.size()));
    // The sync comes before the move, so the final name is not given to a key whose bytes were
    // never flushed.
    const bool written = ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size()
                         && ::fsync(fd) == 0;
    ::close(fd);
    // Without replace, link() fails when another process created the key first; that key wins.
    const bool moved = written && (replace ? ::rename(temporary.constData(), path.constData()) == 0
                                           : ::link(temporary.constData(), path.constData()) == 0);
    ::unlink(temporary.constData());
    return moved;
}

} // namespace

QByteArray InstallationKey::loadOrCreate(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return QByteArray();
    }
    const QByteArray folderName = QFile::encodeName(folder);
    const QByteArray path = folderName + '/' + kFileName;
    QByteArray key;
    Stored stored = readKey(path, &key);
    if (stored == Stored::Valid) {
        return key;
    }
    if (stored == Stored::Invalid) {
        std::fprintf(stderr, "host: the file reference key %s is unreadable; replacing it\n", path.constData());
    }
    // The answer is not needed: when another process linked its key first, writeKey fails, but the
    // read below finds that key.
    writeKey(folderName, path, stored == Stored::Invalid);
    stored = readKey(path, &key);
    return stored == Stored::Valid ? key : QByteArray();
}

} // namespace host
