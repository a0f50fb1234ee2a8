#include "team_code.h"

using namespace Qt::StringLiterals;

QString normalizeTeamCode(const QString& text)
{
    const QString upper = text.toUpper();
    QString result;
    result.reserve(upper.size());
    for (const QChar c : upper) {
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
        if (!alphabet.contains(c)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> optionalTeamCodeError(const std::optional<QString>& value)
{
    const QString code = normalizeTeamCode(value.value_or(QString()));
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
