/*
 * Reads a template document field by field through one DocumentReader that carries the document's
 * id, and hands the filled template to finish(), which settles whether the caller gets it or an
 * error.
 */
#include "call_sheet_template.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

DocumentReadResult<CallSheetTemplate> CallSheetTemplate::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    CallSheetTemplate result;
    result.id = id;
    result.name = reader.text("name"_L1, u"Template"_s);
    result.ownerTeamId = reader.optionalText("ownerTeamId"_L1);
    result.columns = reader.maps<TemplateColumn>("columns"_L1, &TemplateColumn::fromMap);
    result.colorKey = readColorKey(reader);
    return reader.finish(std::move(result));
}
