/*
 * Keeps an installation's keys as base64 files, creating a key the first time it is asked for.
 * key() and prefetch() both end in readOrCreate(), which reads the stored file or writes a new one
 * under a temporary name and renames it into place. prefetch() runs that work on another thread
 * and leaves a future in a map guarded by a mutex; key() takes the future out and waits for it.
 * The file decides in the end: whoever stores it first sets the key, and the others read it back.
 */
#include "installation_secrets.h"

#include <platform/log.h>
#include <platform/random_source.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr int kMinKeyBytes = 16;
// Also bounds how much of a key file readKey() reads.
constexpr int kMaxKeyBytes = 1024;
constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kOthersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                               | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Lets a failing step give its reason and answer nothing in one return statement; `error` may be
// null.
std::optional<QByteArray> fail(QString* error, const QString& reason)
{
    if (error != nullptr) {
        *error = reason;
    }
    return std::nullopt;
}

// Reads a stored key; nothing with the reason when it cannot be used.
std::optional<QByteArray> readKey(const QString& path, int sizeBytes, QString* error)
{
    QFile file(path);
    // One permission bit for group or others is enough to act on. A file with mode 0644 is set to
    // 0600 and used; if that fails, the key is refused.
    if ((file.permissions() & kOthersAccess) != 0) {
        if (file.setPermissions(kOwnerOnlyFile)) {
            logLine(u"[InstallationSecrets] Restricted %1 to its owner"_s.arg(path));
        } else {
            return fail(error, u"%1 is readable by others and cannot be restricted"_s.arg(path));
        }
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(error, u"cannot read %1: %2"_s.arg(path, file.errorString()));
    }
    // Reads at most 4096 bytes, so a huge file is not loaded whole. The largest key, 1024 bytes,
    // takes 1368 base64 characters and fits. Trimming removes the line break written after the
    // key.
    const QByteArray text = file.read(4 * kMaxKeyBytes).trimmed();
    // Strict decoding matters: the default mode skips invalid characters, so a damaged file could
    // yield a different key without notice.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != sizeBytes) {
        return fail(error, u"%1 does not hold a key of %2 bytes; it is left as it is"_s.arg(
                               path, QString::number(sizeBytes)));
    }
    return decoded.decoded;
}

} // namespace

InstallationSecrets::InstallationSecrets(QString directory, RandomSource& random)
    : m_directory(std::move(directory)), m_random(&random)
{
}

QString InstallationSecrets::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/secrets"_s;
}

void InstallationSecrets::prefetch(const QString& name, int sizeBytes)
{
    QMutexLocker lock(&m_prefetchMutex);
    // While a prefetch for this name is unclaimed, a second one is ignored, even with another
    // size.
    if (m_prefetched.contains(name)) {
        return;
    }
    // The task uses this object, which must therefore outlive it. The future of std::async waits
    // in its destructor, and m_prefetched, declared last, is destroyed first, so an unclaimed
    // prefetch finishes while the other members still exist.
    std::future<Answer> answer = std::async(std::launch::async, [this, name, sizeBytes] {
        Answer found;
        found.key = readOrCreate(name, sizeBytes, &found.error);
        return found;
    });
    m_prefetched.emplace(name, std::make_pair(sizeBytes, std::move(answer)));
}

std::optional<QByteArray> InstallationSecrets::key(const QString& name, int sizeBytes, QString* error)
{
    std::future<Answer> prefetched;
    int prefetchedSize = 0;
    {
        // The lock covers only taking the entry out. The wait happens after it is released, so
        // calls for other keys are not held up. As the entry is gone, later calls go to the file,
        // and a failed prefetch is tried anew.
        QMutexLocker lock(&m_prefetchMutex);
        if (const auto found = m_prefetched.find(name); found != m_prefetched.end()) {
            prefetchedSize = found->second.first;
            prefetched = std::move(found->second.second);
            m_prefetched.erase(found);
        }
    }
    if (prefetched.valid()) {
        // Waited for also when made for another size: its key is stored first, and this call
        // then finds it as if asked afterwards.
        Answer answer = prefetched.get();
        // With 32 bytes prefetched and 64 asked for, the call falls through to readOrCreate(),
        // which finds the 32-byte file and reports the wrong size.
        if (prefetchedSize == sizeBytes) {
            return answer.key ? answer.key : fail(error, answer.error);
        }
    }
    return readOrCreate(name, sizeBytes, error);
}

std::optional<QByteArray> InstallationSecrets::readOrCreate(const QString& name, int sizeBytes, QString* error)
{
    // Without dots and slashes a name cannot lead out of the secrets folder.
    static const QRegularExpression plainName(u"^[A-Za-z0-9_-]{1,64}\\z"_s);
    if (!plainName.match(name).hasMatch()) {
        return fail(error, u"\"%1\" is not a key name (letters, digits, \"_\" and \"-\")"_s.arg(name));
    }
    if (sizeBytes < kMinKeyBytes || sizeBytes > kMaxKeyBytes) {
        return fail(error, u"a key of %1 bytes is not allowed"_s.arg(sizeBytes));
    }
    const QString path = QDir(m_directory).filePath(name + u".key"_s);
    if (QFileInfo::exists(path)) {
        return readKey(path, sizeBytes, error);
    }

    if (!QDir().mkpath(m_directory)) {
        return fail(error, u"cannot create the folder %1"_s.arg(m_directory));
    }
    QFile::setPermissions(m_directory, kOwnerOnlyFolder);

    const QByteArray newKey = m_random->bytes(sizeBytes);
    if (newKey.size() != sizeBytes) {
        return fail(error, u"the random source gave no key"_s);
    }
    // A temporary file is created owner-only; it gets its final name only once complete.
    QTemporaryFile file(QDir(m_directory).filePath(name + u".XXXXXX.tmp"_s));
    if (!file.open()) {
        return fail(error, u"cannot create a key file in %1: %2"_s.arg(m_directory, file.errorString()));
    }
    file.setPermissions(kOwnerOnlyFile);
    const QByteArray text = newKey.toBase64() + '\n';
    // flush() hands the data to the system and fsync() waits for the disk. Both come before the
    // rename, so the final name does not appear for a key that is still unwritten.
    if (file.write(text) != text.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        return fail(error, u"cannot write a key file in %1: %2"_s.arg(m_directory, file.errorString()));
    }
    // Renaming never replaces an existing file: when another process stored the key first, its
    // key is the one to use.
    if (!file.rename(path)) {
        if (QFileInfo::exists(path)) {
            return readKey(path, sizeBytes, error);
        }
        return fail(error, u"cannot store %1: %2"_s.arg(path, file.errorString()));
    }
    // After the rename the object refers to the final file, and its destructor would delete the
    // stored key if this were left on.
    file.setAutoRemove(false);
    return newKey;
}

} // namespace platform
