#pragma once

#include <platform/film/clip_derivation.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// Where the clip maker has its clips' media made: the video service encodes a span of a ready
// video as a clip asset of its own, playable under a new playback id.
class ClipMedia {
public:
    struct Made {
        QString assetId;
        QString playbackId;
        // Why the media could not be made; assetId and playbackId are then empty.
        std::optional<QString> error;

        bool ok() const { return !error.has_value(); }
    };

    virtual ~ClipMedia() = default;
    // Encodes the job's span; encodes run one at a time, in the order asked. Never throws: a
    // failure is answered in `error`.
    virtual QCoro::Task<Made> makeClipMedia(ClipMediaJob job) = 0;
    // Removes a clip asset of the team (nothing happens for an unknown or foreign one); does not
    // wait.
    virtual void removeClipMedia(const QString& teamId, const QString& assetId) = 0;
};

} // namespace platform
