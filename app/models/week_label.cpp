/*
 * Puts "Week " before a week that is a number and leaves other texts alone.
 */
#include "week_label.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

bool isWholeNumber(const QString& text)
{
    static const QRegularExpression number(u"\\A(?:[+-]?[0-9]+|0x[0-9A-Fa-f]+)\\z"_s);
    return number.match(text).hasMatch();
}

} // namespace

QString weekLabel(const QString& week)
{
    // Only the test uses the trimmed text; the label keeps the blanks.
    return isWholeNumber(week.trimmed()) ? u"Week "_s + week : week;
}
