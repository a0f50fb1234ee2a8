/*
 * Cleans, checks and formats join codes and reads their documents. Cleaning and checking are
 * separate steps: isValidTeamCode expects text that normalizeTeamCode has already cleaned, and
 * optionalTeamCodeError runs both in that order.
 */
#include "team_code.h"

#include <app/models/film/document_reader.h>

using namespace Qt::StringLiterals;

QString normalizeTeamCode(const QString& text)
{
    const QString upper = text.toUpper();
    QString result;
    result.reserve(upper.size());
    for (const QChar c : upper) {
        // Explicit ranges drop accented letters and other scripts' digits along with separators:
        // "abc-def" becomes "ABCDEF".
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            result.append(c);
        }
    }
    return result;
}

bool isValidTeamCode(const QString& code)
{
    if (code.size() != 6) {
        return false;
    }
    const QLatin1StringView alphabet(kTeamCodeAlphabet);
    for (const QChar c : code) {
        // I, O, 0 and 1 survive normalising and are turned down only here, so "ABC-DE0" has six
        // characters left and still fails.
        if (!alphabet.contains(c)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> optionalTeamCodeError(const std::optional<QString>& value)
{
    const QString code = normalizeTeamCode(value.value_or(QString()));
    // Text made of separators alone, such as "--", is empty by now and passes as no code.
    if (code.isEmpty() || isValidTeamCode(code)) {
        return std::nullopt;
    }
    return u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s;
}

QString formatTeamCode(const QString& code)
{
    if (code.size() != 6) {
        return code;
    }
    return code.left(3) + u'-' + code.right(3);
}

DocumentReadResult<TeamCode> TeamCode::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    TeamCode code;
    code.code = id;
    code.uses = reader.integer("uses"_L1, 0);
    code.maxUses = reader.integer("maxUses"_L1, kDefaultMaxUses);
    reader.checkText("teamId"_L1);
    reader.checkText("createdBy"_L1);
    reader.checkBoolean("active"_L1);
    reader.checkTimestamp("createdAt"_L1);
    return reader.finish(std::move(code));
}
