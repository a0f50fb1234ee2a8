#pragma once

#include <app/models/enum_traits.h>

#include <QString>

#include <array>
#include <optional>

// How a template column arranges its slots: `buckets` are labelled groups of plays with an
// adjustable number of slots, `situations` hold one slot per labelled situation, `script` numbers
// its slots (the opening script). Stored by name.
enum class CallSheetColumnType { buckets, situations, script };

template <>
struct EnumTraits<CallSheetColumnType> {
    static constexpr std::array<const char*, 3> names{"buckets", "situations", "script"};
};

// The stored name of the type.
QString columnTypeName(CallSheetColumnType type);
// The type whose name is the text; `buckets` when the text is absent or names no type.
CallSheetColumnType columnTypeFromWire(const std::optional<QString>& name);
