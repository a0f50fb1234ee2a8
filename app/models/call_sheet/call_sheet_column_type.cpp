/*
 * Maps a column type to its stored name and back, so renaming an entry in EnumTraits changes what
 * stored templates mean.
 */
#include "call_sheet_column_type.h"

QString columnTypeName(CallSheetColumnType type)
{
    return QString(enumName(type));
}

CallSheetColumnType columnTypeFromWire(const std::optional<QString>& name)
{
    if (!name) {
        return CallSheetColumnType::buckets;
    }
    return enumFromName<CallSheetColumnType>(*name).value_or(CallSheetColumnType::buckets);
}
