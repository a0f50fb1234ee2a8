#pragma once

#include <app/models/call_sheet/call_sheet_template.h>

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The nine templates every coach can start a sheet from, part of the program's vocabulary:
// "option_1" .. "option_8" and "blank", each with the default colour key and no owning team. They
// are made on first use and shared, unchanged, for the life of the process.
namespace builtin_templates {

// The built-in templates in display order: option_1, ..., option_8, blank.
const QList<CallSheetTemplate>& kBuiltInTemplateList();
// The same templates by id.
const QHash<QString, CallSheetTemplate>& kBuiltInTemplates();

// The built-in template with this id; else the first of `teamTemplates` with it; else none.
// Built-in ids win over team templates of the same id.
std::optional<CallSheetTemplate> resolveTemplate(const QString& id, const QList<CallSheetTemplate>& teamTemplates = {});

} // namespace builtin_templates
