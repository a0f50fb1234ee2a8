#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <future>
#include <map>
#include <optional>

namespace platform {

class RandomSource;

// Keys that belong to one installation (such as the key that signs playback tokens), generated on
// first use from a secure random source and kept in files readable by their owner only.
//
// Each key is the file "<name>.key" in the secrets folder (owner-only, 0700), holding the key in
// base64 on one line, owner-only (0600). A key is written atomically and never replaced: when two
// processes create it at once, both end up with the one that was stored first. A stored key that
// cannot be read or has another size is reported, not overwritten, so nothing signed with it is
// lost by accident. Keys are never logged.
class InstallationSecrets {
public:
    // `random` must outlive this object.
    explicit InstallationSecrets(QString directory, RandomSource& random);

    // "secrets" in the application's data folder (QStandardPaths::AppDataLocation).
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }

    // The key named `name` (letters, digits, "_" and "-", at most 64), of `sizeBytes` bytes
    // (16 to 1024): the stored one, or a new one stored now. Nothing, with the reason in `error`,
    // when the name or size is not allowed or the key cannot be read or stored.
    std::optional<QByteArray> key(const QString& name, int sizeBytes, QString* error = nullptr);

    // Starts key(name, sizeBytes) on a thread of its own; the next key() for that name and size
    // waits for it and answers what it found. For start-up, where a new key's file is flushed to
    // disk: the caller goes on meanwhile. The key is stored whether or not it is asked for later;
    // a key() for that name with another size waits for it first (and so finds a key of the
    // prefetched size). The random source must be usable from that thread.
    void prefetch(const QString& name, int sizeBytes);

private:
    struct Answer {
        std::optional<QByteArray> key;
        QString error;
    };
    std::optional<QByteArray> readOrCreate(const QString& name, int sizeBytes, QString* error);

    QString m_directory;
    RandomSource* m_random;
    QMutex m_prefetchMutex;
    // Prefetched keys by name, with the size asked for.
    std::map<QString, std::pair<int, std::future<Answer>>> m_prefetched;
};

} // namespace platform
