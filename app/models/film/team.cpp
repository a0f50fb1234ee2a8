/*
 * Builds a team from its document: the id comes from the document's identifier, the name from its
 * data. Every check on the reader has to run before finish() gives the result.
 */
#include "team.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<Team> Team::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    Team team;
    team.id = id;
    team.name = reader.text("name"_L1);
    reader.checkText("ownerId"_L1);
    reader.checkText("sport"_L1);
    reader.checkReal("filmStorageHours"_L1);
    reader.checkTimestamp("createdAt"_L1);
    return reader.finish(std::move(team));
}
