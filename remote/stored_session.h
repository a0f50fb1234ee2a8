#pragma once

#include <QString>

#include <optional>

namespace remote {

// What a signed-in session keeps between runs of the app: the account it is for and the refresh
// token that renews it, in one JSON file of the data folder readable by its owner alone
// {"formatVersion": 1, "server", "uid", "email", "refreshToken"}. The access token is never kept.
// A file of another server, or one that cannot be read, stands for no session.
struct StoredSession {
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kFileName = "team-session.json";

    QString server;
    QString uid;
    QString email;
    QString refreshToken;

    // The session kept at `path` for `server`; nothing when there is none.
    static std::optional<StoredSession> read(const QString& path, const QString& server);
    // Replaces the file with this session as one step, readable by its owner alone (the folder is
    // made when missing);
    // false when it cannot be written.
    bool write(const QString& path) const;
    // Removes the file; true when none is left.
    static bool remove(const QString& path);
};

} // namespace remote
