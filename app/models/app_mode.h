#pragma once

#include <app/models/enum_traits.h>

// A playbook mode: flag or tackle football. Each mode has a playbook of its own; the mode picker
// chooses the one shown. Lives in memory only.
enum class AppMode { flag, tackle };

template <>
struct EnumTraits<AppMode> {
    static constexpr std::array names{"flag", "tackle"};
};
