/*
 * Turns a file into a signed text and later checks that text against the file as it is then.
 * create identifies the file, encodes the identity and appends the signature; resolve walks the
 * same steps backwards, checking the signature before it reads the record and then identifying the
 * file again. encodeRecord and decodeRecord share one layout, so their fields, order and stream
 * version have to change together.
 */
#include "durable_file_reference.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMessageAuthenticationCode>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

constexpr char kMagic[] = "GWFR";
constexpr int kMagicBytes = 4;
// resolve allows twice this in base64 characters: 131072 of them decode to at most 98304 bytes.
constexpr int kMaxRecordBytes = 64 * 1024;

struct FileIdentity {
    QByteArray path; // canonical, in the file system's encoding
    quint64 device = 0;
    quint64 inode = 0;
    qint64 sizeBytes = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    // Compares every field, so a field added to this type takes part in resolve's check by itself.
    bool operator==(const FileIdentity&) const = default;
};

// The identity of a readable regular file at exactly this path (a symbolic link there is refused).
std::optional<FileIdentity> identify(const QByteArray& path)
{
    // Opening proves the file can be read. O_NONBLOCK keeps a named pipe without a writer from
    // blocking the call before the type is known.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so type and numbers belong to the very file that was
    // opened.
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    if (!regular) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.path = path;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.sizeBytes = status.st_size;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    return identity;
}

QByteArray encodeRecord(const FileIdentity& identity)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    // Raw bytes carry no length, while the path gets a 32-bit one: for an 8-byte path the record
    // is 4 + 1 + 4 + 8 + 40 = 57 bytes, 89 with the signature, 120 characters as base64.
    stream.writeRawData(kMagic, kMagicBytes);
    stream << DurableFileReference::kVersion << identity.path << identity.device << identity.inode
           << identity.sizeBytes << identity.modifiedSeconds << identity.modifiedNanoseconds;
    return record;
}

std::optional<FileIdentity> decodeRecord(const QByteArray& record)
{
    QDataStream stream(record);
    stream.setVersion(QDataStream::Qt_6_4);
    char magic[kMagicBytes] = {};
    quint8 version = 0;
    if (stream.readRawData(magic, kMagicBytes) != kMagicBytes || QByteArray(magic, kMagicBytes) != kMagic) {
        return std::nullopt;
    }
    stream >> version;
    if (version != DurableFileReference::kVersion) {
        return std::nullopt;
    }
    FileIdentity identity;
    stream >> identity.path >> identity.device >> identity.inode >> identity.sizeBytes >> identity.modifiedSeconds
        >> identity.modifiedNanoseconds;
    // A short record fails the status, and one with bytes left over fails atEnd.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || identity.path.isEmpty()) {
        return std::nullopt;
    }
    return identity;
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Gathers the differing bits of all bytes instead of stopping at the first, so the time taken
    // doesn't tell where the two differ.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace

DurableFileReference::DurableFileReference(QByteArray key) : m_key(std::move(key)) {}

QByteArray DurableFileReference::sign(const QByteArray& record) const
{
    return QMessageAuthenticationCode::hash(record, m_key, QCryptographicHash::Sha256);
}

std::optional<QString> DurableFileReference::create(const QString& path) const
{
    if (m_key.isEmpty()) {
        return std::nullopt;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = identify(QFile::encodeName(canonical));
    if (!identity) {
        return std::nullopt;
    }
    const QByteArray record = encodeRecord(*identity);
    const QByteArray signedRecord = record + sign(record);
    return QString::fromLatin1(signedRecord.toBase64());
}

std::optional<QString> DurableFileReference::resolve(const QString& reference) const
{
    if (m_key.isEmpty() || reference.size() > kMaxRecordBytes * 2) {
        return std::nullopt;
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(reference.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() <= kSignatureBytes) {
        return std::nullopt;
    }
    const QByteArray record = decoded.decoded.left(decoded.decoded.size() - kSignatureBytes);
    const QByteArray signature = decoded.decoded.right(kSignatureBytes);
    if (!equalInConstantTime(sign(record), signature)) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> recorded = decodeRecord(record);
    if (!recorded) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> current = identify(recorded->path);
    // Any difference refuses: one byte more changes the size, and rewriting the same content still
    // changes the modification time.
    if (!current || !(*current == *recorded)) {
        return std::nullopt;
    }
    return QFile::decodeName(recorded->path);
}

} // namespace host
