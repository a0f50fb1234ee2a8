#pragma once

#include <app/models/enum_traits.h>

// The playbook mode chosen in the mode picker. Lives in memory only.
enum class AppMode { flag, tackle };

template <>
struct EnumTraits<AppMode> {
    static constexpr std::array names{"flag", "tackle"};
};
