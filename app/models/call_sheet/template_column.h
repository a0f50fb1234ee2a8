#pragma once

#include <app/models/call_sheet/call_sheet_column_type.h>
#include <app/models/call_sheet/template_group.h>
#include <app/models/film/document_read_result.h>

#include <QList>
#include <QString>
#include <QVariantMap>

// One column of a call-sheet template: its title, how it arranges its slots, whether every slot
// carries a "called" check box, and its groups in order.
struct TemplateColumn {
    QString title;
    CallSheetColumnType type = CallSheetColumnType::buckets;
    bool hasCalledColumn = false;
    QList<TemplateGroup> groups;

    // {"title", "type": the type's name, "hasCalledColumn", "groups": the groups' maps}.
    QVariantMap toMap() const;
    // "title" absent: empty text; "type" absent or naming no type: buckets; "hasCalledColumn"
    // absent: false; "groups" absent: none. A value of another kind fails the read.
    static DocumentReadResult<TemplateColumn> fromMap(const QVariantMap& map);

    friend bool operator==(const TemplateColumn&, const TemplateColumn&) = default;
};
