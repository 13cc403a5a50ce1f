#pragma once
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace halvo {

// The stored and transmitted name of each value of an enumeration is exactly
// the enumerator's name; each enumeration lists its names once, in order.
template <typename E> struct EnumNames;

#define HALVO_ENUM_NAMES(Type, ...)                                                                                    \
    template <> struct EnumNames<Type> {                                                                               \
        static constexpr std::array names{__VA_ARGS__};                                                                \
    };

template <typename E> QString enumName(E value)
{
    return QString::fromLatin1(EnumNames<E>::names[size_t(value)]);
}

// The value with exactly this name (case matters), or none.
template <typename E> std::optional<E> enumFromName(QStringView name)
{
    const auto &names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// All values in declaration order.
template <typename E> constexpr std::array<E, EnumNames<E>::names.size()> enumValues()
{
    std::array<E, EnumNames<E>::names.size()> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = E(i);
    return values;
}

} // namespace halvo
