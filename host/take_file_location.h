#pragma once

#include <host/media/media_result.h>

#include <QString>

namespace host {

// Where take files may be written and deleted: directly inside the takes folder (the application's
// "film_takes" folder), under a plain file name (letters, digits, "_", "-" and "."; no leading dot,
// no ".."), and never through a symbolic link. A take is written under a hidden partial name beside
// its final one and renamed when complete.
class TakeFileLocation {
public:
    static constexpr int kMaxNameLength = 200;

    // The path, cleaned, when it names an allowed take file in takesFolder (which is created when
    // missing); otherwise the reason.
    static MediaResult<QString> check(const QString& path, const QString& takesFolder);

    // The partial name of a take: "." + its file name + ".partial", in the same folder.
    static QString partialPath(const QString& finalPath);
};

} // namespace host
