#pragma once

#include <app/models/call_sheet/color_concept.h>
#include <app/models/call_sheet/template_column.h>
#include <app/models/film/document_read_result.h>

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The layout a call sheet is made from: its columns of groups and the colour key a new sheet
// starts with. The built-in templates (builtin_templates.h) have no owning team; a team template
// is the document teams/{teamId}/callSheetTemplates/{id}.
struct CallSheetTemplate {
    QString id;
    QString name;
    std::optional<QString> ownerTeamId;
    QList<TemplateColumn> columns;
    QList<ColorConcept> colorKey;

    // A team template's document. "name" absent: "Template" (a stored empty name stays empty);
    // "ownerTeamId" absent: none; "columns" absent: none; "colorKey" absent or empty: the default
    // key. A value of another kind fails the read, naming the key.
    static DocumentReadResult<CallSheetTemplate> fromDoc(const QString& id, const QVariantMap& data);

    friend bool operator==(const CallSheetTemplate&, const CallSheetTemplate&) = default;
};
