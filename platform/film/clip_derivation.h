#pragma once

#include <platform/documents/timestamp.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace platform {

// The part of a video that a clip shows: seconds from the start of the video.
struct ClipSpan {
    QString videoId;
    double startSec = 0.0;
    double endSec = 0.0;

    double durationSec() const { return endSec - startSec; }
    QVariantMap toMap() const;
    // Nothing when `value` is not a map with a text video id and two numbers.
    static std::optional<ClipSpan> fromValue(const QVariant& value);
    bool operator==(const ClipSpan&) const = default;
};

// One encode the clip maker asks of the video service: the span of the source video (which
// plays under `sourcePlaybackId`) as the clip's own media.
struct ClipMediaJob {
    QString teamId;
    QString gameId;
    QString clipId;
    QString sourcePlaybackId;
    ClipSpan span;

    bool operator==(const ClipMediaJob&) const = default;
};

// What the clips of one game should be, worked out from the documents alone: a pure function of
// the game, its cuts, the team's videos and tag labels, and the clips stored now.
//
// Every live cut (not deleted) of the game whose span lasts more than 0 and at most
// kMaxClipSeconds, on a video that is ready (status "ready" with a playback id), has one clip
// whose id is the cut's id; a cut past the film's known end gets an "errored" clip without an
// encode. Clip fields: the game's `teamId`, `gameId`, `season`, `opponent`, `week`; `unit` = the
// cut's side, "O" when it has none; `tags` = the cut's tag ids as labels (the team's label, else
// the system tag's, else the id); `playNumber` = the cut's 1-based place among the game's live
// cuts by start, end and id; `playId` when the cut carries that text; `cutId`, `videoId`,
// `startSec`, `endSec`; `createdAt` of the first write.
//
// Media: `muxPlaybackId` and `muxAssetId` name the clip's current media and `mediaSpan` the span
// they show; `failedSpan` the span whose last encode failed. A clip whose media show its span is
// "ready"; one whose span failed is "errored" (keeping earlier media, which still play); otherwise
// an encode is due and the clip stays "ready" on its earlier media, or is "processing" without
// any. Only documents that would change are written; clips of cuts that no longer qualify are
// deleted (with their media, by the caller).
class ClipDerivation {
public:
    static constexpr double kMaxClipSeconds = 180.0;

    struct Document {
        QString id;
        QVariantMap data;
    };

    struct Input {
        QString teamId;
        QString gameId;
        // None: the game is gone, and so are its clips.
        std::optional<QVariantMap> game;
        // The team's cuts of the game (deleted ones too), in any order.
        QList<Document> cuts;
        // The team's videos by id (at least those the cuts name).
        QHash<QString, QVariantMap> videos;
        // The team's film tag labels by tag id.
        QHash<QString, QString> tagLabels;
        // The clips stored under the game now, by id.
        QHash<QString, QVariantMap> clips;
        // The createdAt of clips written for the first time.
        Timestamp now;
    };

    struct Write {
        QString clipId;
        // The whole document.
        QVariantMap data;
    };

    struct Plan {
        QList<Write> writes;
        QStringList deletions;
        QList<ClipMediaJob> jobs;

        bool isEmpty() const { return writes.isEmpty() && deletions.isEmpty() && jobs.isEmpty(); }
    };

    static Plan derive(const Input& input);

    // The label shown for a film tag id: the team's label, else the system tag's, else the id.
    static QString tagLabel(const QHash<QString, QString>& teamLabels, const QString& tagId);
    // The label of one of the seven system tags; empty for any other id.
    static QString systemTagLabel(const QString& tagId);
};

} // namespace platform
