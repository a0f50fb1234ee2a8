#pragma once

#include <app/models/enum_traits.h>

// Look of the field a play is drawn on. Stored by name.
enum class FieldMode { defaultMode, grass, chalkboard };

template <>
struct EnumTraits<FieldMode> {
    static constexpr std::array names{"defaultMode", "grass", "chalkboard"};
};

struct FieldModeExtension {
    // `grass` for "grass", `chalkboard` for "chalkboard", `defaultMode` for any other text.
    static FieldMode fromString(QStringView text) { return enumFromName<FieldMode>(text).value_or(FieldMode::defaultMode); }
};
