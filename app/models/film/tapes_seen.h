#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

// Which tapes the user has opened and when the new-tapes banner was last dismissed (keys
// "filmTapesSeen" and "tapesBannerSeenAt" of users/{uid}).
struct TapesSeen {
    std::optional<platform::Timestamp> bannerSeenAt;
    // When the user last opened each tape, by tape id.
    QHash<QString, platform::Timestamp> seen;

    // Entries of "filmTapesSeen" that are not timestamps are skipped; "filmTapesSeen" that is no
    // map, or "tapesBannerSeenAt" that is no timestamp, fails the read.
    static DocumentReadResult<TapesSeen> fromUserDoc(const QString& uid, const QVariantMap& data);

    friend bool operator==(const TapesSeen&, const TapesSeen&) = default;
};
