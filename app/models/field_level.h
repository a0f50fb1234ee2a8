#pragma once

#include <app/models/enum_traits.h>

// Markings level of a tackle field. Stored by name.
enum class FieldLevel { nfl, college, highSchool };

template <>
struct EnumTraits<FieldLevel> {
    static constexpr std::array names{"nfl", "college", "highSchool"};
};

struct FieldLevelExtension {
    // `nfl` for "nfl", `college` for "college", `highSchool` for any other text.
    static FieldLevel fromString(QStringView text) { return enumFromName<FieldLevel>(text).value_or(FieldLevel::highSchool); }
};
