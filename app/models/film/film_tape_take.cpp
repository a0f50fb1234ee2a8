/*
 * Reads a narrated take from its document and tells from the stored status whether it is ready or
 * has failed. The status is kept as text, so any other value makes both checks false, which
 * callers can treat as still in progress.
 */
#include "film_tape_take.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

bool FilmTapeTake::isReady() const
{
    return status == "ready"_L1;
}

bool FilmTapeTake::isFailed() const
{
    return status == "failed"_L1;
}

DocumentReadResult<FilmTapeTake> FilmTapeTake::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    FilmTapeTake take;
    take.id = id;
    take.teamId = reader.text("teamId"_L1);
    take.cutId = reader.optionalText("cutId"_L1);
    take.sectionId = reader.optionalText("sectionId"_L1);
    take.videoId = reader.text("videoId"_L1);
    take.durationSec = reader.optionalReal("durationSec"_L1);
    take.status = reader.text("status"_L1, u"uploading"_s);
    take.createdAt = reader.timestamp("createdAt"_L1);
    // These three are checked for their kind but their values are dropped.
    reader.checkText("tapeId"_L1);
    reader.checkReal("order"_L1);
    reader.checkText("createdBy"_L1);
    return reader.finish(std::move(take));
}
