#pragma once

#include <engine/method_channel.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The film room's local side of video files: picking a game film through the desktop host
// (channel "gridwright/film_trim"), describing a file, and reopening a file by its durable
// reference in a later run.

// Video files can be imported on the desktop; media are not kept in a platform library.
inline constexpr bool kFileImportSupported = true;
inline constexpr bool kLocalMediaSupported = false;

inline constexpr char16_t kFilmTrimChannel[] = u"gridwright/film_trim";

// A picked video: its path and the host's durable reference (base64 text), when it made one.
struct ImportedVideo {
    std::optional<QString> bookmark;
    QString path;
    bool operator==(const ImportedVideo&) const = default;
};

// A file's size and modification time; 0 and 0 when it cannot be examined.
struct FileFacts {
    qint64 modifiedMs = 0;
    qint64 sizeBytes = 0;
    bool operator==(const FileFacts&) const = default;
};

// Asks the host to show its file panel ("pickVideoReference"). Nothing when the user chose
// nothing; a failure of the host (HostChannelError) or an answer of the wrong kind
// (std::runtime_error) reaches the caller.
QCoro::Task<std::optional<ImportedVideo>> pickImportedVideo(engine::MethodChannel channel);

// The file's facts. A size below 1 means the file cannot be read.
QCoro::Task<FileFacts> sourceFileStats(QString path);

// A path that may be read now for the durable reference ("accessSource"), or nothing; never fails.
QCoro::Task<std::optional<QString>> accessBookmarkedSource(engine::MethodChannel channel, QString bookmark);
