/*
 * Groups a team code after each edit: a kept "ABC" stays as it is, "ABCD" becomes "ABC-D".
 */
#include "team_code_input_formatter.h"

#include <app/models/film/team_code.h>

using namespace Qt::StringLiterals;

QString TeamCodeInputFormatter::format(const QString& text)
{
    const QString kept = normalizeTeamCode(text).left(6);
    if (kept.size() < 4) {
        return kept;
    }
    return kept.left(3) + u'-' + kept.mid(3);
}

AppTextField::EditValue TeamCodeInputFormatter::operator()(const AppTextField::EditValue& /*before*/,
                                                           const AppTextField::EditValue& after) const
{
    const QString text = format(after.text);
    // The caret position counts the dash, so "ABC-D" puts it at 5.
    return {text, static_cast<int>(text.size())};
}
