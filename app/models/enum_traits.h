#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

// Names of the playbook's enumerations, in declaration order. Each enumeration specialises
// EnumTraits beside its declaration with `names` (an array of C strings), the values' names as
// stored in JSON; the index of a value is its position in that array.
template <typename E>
struct EnumTraits;

template <typename E>
constexpr std::size_t enumCount()
{
    return EnumTraits<E>::names.size();
}

template <typename E>
constexpr int enumIndex(E value)
{
    return static_cast<int>(static_cast<std::underlying_type_t<E>>(value));
}

template <typename E>
QLatin1StringView enumName(E value)
{
    return QLatin1StringView(EnumTraits<E>::names[static_cast<std::size_t>(enumIndex(value))]);
}

// The value whose name is exactly `name`, or nothing.
template <typename E>
std::optional<E> enumFromName(QStringView name)
{
    const auto& names = EnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1StringView(names[i])) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// The value at `index`, or nothing when the index is outside the enumeration.
template <typename E>
std::optional<E> enumFromIndex(qint64 index)
{
    if (index < 0 || index >= static_cast<qint64>(enumCount<E>())) {
        return std::nullopt;
    }
    return static_cast<E>(index);
}
