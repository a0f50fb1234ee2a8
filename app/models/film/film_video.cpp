/*
 * Reads an uploaded video from its document and answers which games it belongs to. The list of
 * games falls back to the single primary game, so callers can use gameIds alone for both forms of
 * document. Unknown status names are tolerated, while the reader collects problems with the other
 * fields and finish() turns them into the result.
 */
#include "film_video.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

bool FilmVideo::isGameAsset() const
{
    return assetType == "game"_L1;
}

QStringList FilmVideo::otherGameIds(const QString& gameIdToLeaveOut) const
{
    QStringList others;
    for (const QString& id : gameIds) {
        // Drops each entry equal to the given id; an id that isn't in the list leaves it
        // unchanged.
        if (id != gameIdToLeaveOut) {
            others.append(id);
        }
    }
    return others;
}

DocumentReadResult<FilmVideo> FilmVideo::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    FilmVideo video;
    video.id = id;
    video.gameId = reader.optionalText("gameId"_L1);
    // The fallback depends on the key being absent, not on the list being empty: a stored empty
    // list stays empty even when gameId is set. It also needs gameId to be read first.
    if (DocumentReader::isAbsent(reader.value("gameIds"_L1))) {
        if (video.gameId) {
            video.gameIds = {*video.gameId};
        }
    } else {
        video.gameIds = reader.textList("gameIds"_L1);
    }
    video.muxPlaybackId = reader.optionalText("muxPlaybackId"_L1);
    const QVariant status = reader.value("status"_L1);
    if (DocumentReader::isText(status)) {
        // A name outside the enum reads as uploading instead of failing the document; a value that
        // isn't text leaves the same default in place.
        video.status = enumFromName<FilmVideoStatus>(status.toString()).value_or(FilmVideoStatus::uploading);
    }
    video.title = reader.text("title"_L1);
    video.assetType = reader.text("assetType"_L1, u"legacy"_s);
    video.fileName = reader.text("fileName"_L1);
    video.sizeBytes = reader.optionalInteger("sizeBytes"_L1);
    video.uploadedBy = reader.optionalText("uploadedBy"_L1);
    video.uploadedVia = reader.text("uploadedVia"_L1, u"app"_s);
    video.uploaderName = reader.optionalText("uploaderName"_L1);
    video.pendingReview = reader.isTrue("pendingReview"_L1);
    video.durationSeconds = reader.optionalInteger("durationSeconds"_L1);
    video.createdAt = reader.timestamp("createdAt"_L1);
    for (const auto key : {"teamId"_L1, "muxUploadId"_L1, "muxAssetId"_L1, "opponent"_L1, "videoType"_L1}) {
        reader.checkText(key);
    }
    reader.checkTimestamp("gameDate"_L1);
    reader.checkReal("storageHours"_L1);
    return reader.finish(std::move(video));
}
