/*
 * Builds each key by joining decimal numbers with no range check, so callers must pass positions
 * that exist in the template.
 */
#include "call_sheet_keys.h"

using namespace Qt::StringLiterals;

QString CallSheetKeys::slot(int column, int group, int slotIndex)
{
    return QString::number(column) + u'/' + QString::number(group) + u'/' + QString::number(slotIndex);
}

QString CallSheetKeys::group(int column, int groupIndex)
{
    return QString::number(column) + u'/' + QString::number(groupIndex);
}

QString CallSheetKeys::columnTitle(int column)
{
    return u"col/"_s + QString::number(column);
}
