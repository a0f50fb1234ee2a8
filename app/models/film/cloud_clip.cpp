/*
 * Reads a clip from its document and decides whether it can be played. One DocumentReader goes
 * through all the fields, and finish() turns the clip and the failures met into the result.
 */
#include "cloud_clip.h"

#include <app/models/film/document_reader.h>
#include <app/models/film/play_ref.h>

using namespace Qt::StringLiterals;

bool CloudClip::isReady() const
{
    // The two fields are read independently, so a ready status does not prove that there is a
    // playback id; both are tested.
    return status == "ready"_L1 && muxPlaybackId.has_value();
}

DocumentReadResult<CloudClip> CloudClip::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    CloudClip clip;
    // The identifier comes from the argument, not from a field of the data.
    clip.id = id;
    clip.teamId = reader.text("teamId"_L1);
    clip.gameId = reader.text("gameId"_L1);
    clip.season = reader.text("season"_L1);
    clip.opponent = reader.text("opponent"_L1);
    // This default and the one for the status repeat the member initialisers in the struct; change
    // them together.
    clip.unit = reader.text("unit"_L1, u"O"_s);
    clip.tags = reader.textList("tags"_L1);
    clip.playNumber = reader.integer("playNumber"_L1, 0);
    clip.playId = reader.optionalText("playId"_L1);
    clip.status = reader.text("status"_L1, u"processing"_s);
    clip.muxPlaybackId = reader.optionalText("muxPlaybackId"_L1);
    // From here on, values are checked for their form but not stored in the clip.
    reader.checkText("week"_L1);
    reader.checkTimestamp("createdAt"_L1);
    if (const QVariant playRef = reader.value("playRef"_L1); !DocumentReader::isAbsent(playRef)) {
        reader.checkMap<PlayRef>(u"playRef"_s, playRef, &PlayRef::fromMap);
    }
    return reader.finish(std::move(clip));
}
