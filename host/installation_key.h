#pragma once

#include <QByteArray>
#include <QString>

namespace host {

// The secret of this installation that signs durable file references. It is made of random bytes
// on first use and kept in an owner-only file in the given folder; it is never compiled in.
class InstallationKey {
public:
    static constexpr int kKeyBytes = 32;
    static constexpr char kFileName[] = "file_reference.key";

    // Reads the key, creating it when there is none. A key file of the wrong size is replaced.
    // Answers an empty array when the folder can't hold a key.
    static QByteArray loadOrCreate(const QString& folder);
};

} // namespace host
