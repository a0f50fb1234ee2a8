/*
 * Reads a team's film tag from its document, using the document id as the label when none is
 * stored.
 */
#include "film_tag.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<FilmTag> FilmTag::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    FilmTag tag;
    tag.id = id;
    tag.label = reader.text("label"_L1, id);
    reader.checkBoolean("isDefault"_L1);
    return reader.finish(std::move(tag));
}
