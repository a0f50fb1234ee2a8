/*
 * Converts a template column to and from its stored map, handing each group to TemplateGroup.
 */
#include "template_column.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

QVariantMap TemplateColumn::toMap() const
{
    QVariantList groupMaps;
    groupMaps.reserve(groups.size());
    for (const TemplateGroup& group : groups) {
        // Groups are stored in list order, which must be kept: call-sheet keys address a group by
        // its position.
        groupMaps.append(group.toMap());
    }
    return {{u"title"_s, title},
            {u"type"_s, columnTypeName(type)},
            {u"hasCalledColumn"_s, hasCalledColumn},
            {u"groups"_s, groupMaps}};
}

DocumentReadResult<TemplateColumn> TemplateColumn::fromMap(const QVariantMap& map)
{
    DocumentReader reader(map, QString());
    TemplateColumn column;
    column.title = reader.text("title"_L1);
    // A missing type and an unknown name both end as buckets without an error.
    column.type = columnTypeFromWire(reader.optionalText("type"_L1));
    column.hasCalledColumn = reader.boolean("hasCalledColumn"_L1, false);
    column.groups = reader.maps<TemplateGroup>("groups"_L1, &TemplateGroup::fromMap);
    return reader.finish(std::move(column));
}
