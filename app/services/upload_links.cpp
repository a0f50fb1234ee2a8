#include "upload_links.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QString> uploadTokenFromRoute(const std::optional<QString>& routeName)
{
    if (!routeName) {
        return std::nullopt;
    }
    // Anchored at both ends of the whole text: a trailing line break does not match.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        uR"(/upload/([A-Za-z0-9]{32})/?(?:\?[^\n\r\x{2028}\x{2029}]*)?)"_s));
    const QRegularExpressionMatch match = pattern.match(*routeName);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}
