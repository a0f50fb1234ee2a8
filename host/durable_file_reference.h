#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace host {

// A reference to a file that survives a restart of the host: base64 text (standard alphabet,
// padding, no line breaks) of a versioned record of the file's canonical path, device, inode, size
// and modification time, signed with HMAC-SHA256 under the installation's key.
//
// A reference resolves only when its signature is this installation's, its version is known and
// the file at the recorded path is still the same readable regular file: a moved, replaced, changed
// or tampered file, or a reference made elsewhere, is refused.
class DurableFileReference {
public:
    static constexpr quint8 kVersion = 1;
    static constexpr int kSignatureBytes = 32;

    // An empty key makes no references and resolves none.
    explicit DurableFileReference(QByteArray key);

    // The reference of the file at path (symbolic links resolved); nothing when the file is not a
    // readable regular file.
    std::optional<QString> create(const QString& path) const;

    // The file's path when the reference still holds.
    std::optional<QString> resolve(const QString& reference) const;

private:
    QByteArray sign(const QByteArray& record) const;

    QByteArray m_key;
};

} // namespace host
