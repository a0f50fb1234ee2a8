#pragma once

#include <app/widgets/app_text_field.h>

#include <QString>

// The input formatter of team-code fields: every edit's new text is normalised, cut to six
// characters and grouped as "ABC-DEF" once a fourth character is kept; the caret goes to the end.
class TeamCodeInputFormatter {
public:
    // The normalised text, at most 6 characters; with 4 or more, the first three, "-" and the rest.
    static QString format(const QString& text);

    // The formatter for AppTextField::setInputFormatter.
    AppTextField::EditValue operator()(const AppTextField::EditValue& before, const AppTextField::EditValue& after) const;
};
