#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Rect.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zorvane {

// Conversions applied when a property is set by key (interface files, runtime attributes): the loader hands
// over what it read (a number as int64 or double, text as std::string), and the property takes its own type.
// A colour may come as hex text; an optional property takes an empty std::any as "none".
template <class T> struct PropertyCast {
    static std::optional<T> from(const std::any& value) {
        if (auto exact = std::any_cast<T>(&value)) return *exact;
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            auto number = [&]() -> std::optional<double> {
                if (auto v = std::any_cast<double>(&value)) return *v;
                if (auto v = std::any_cast<float>(&value)) return *v;
                if (auto v = std::any_cast<int>(&value)) return *v;
                if (auto v = std::any_cast<long>(&value)) return static_cast<double>(*v);
                if (auto v = std::any_cast<long long>(&value)) return static_cast<double>(*v);
                if (auto v = std::any_cast<bool>(&value)) return *v ? 1.0 : 0.0;
                return std::nullopt;
            }();
            if (number) {
                if constexpr (std::is_enum_v<T>)
                    return static_cast<T>(static_cast<std::underlying_type_t<T>>(*number));
                else
                    return static_cast<T>(*number);
            }
        }
        if constexpr (std::is_same_v<T, std::string>) {
            if (auto v = std::any_cast<const char*>(&value)) return std::string(*v);
        }
        if constexpr (std::is_same_v<T, Color>) {
            if (auto v = std::any_cast<std::string>(&value)) return Color::fromHex(*v);
            if (auto v = std::any_cast<const char*>(&value)) return Color::fromHex(*v);
        }
        // Geometry comes from interface files as a list of numbers: point (x, y), size (width, height),
        // rect (x, y, width, height), insets (top, left, bottom, right).
        if (auto list = std::any_cast<std::vector<double>>(&value)) {
            const auto& v = *list;
            if constexpr (std::is_same_v<T, Point>) {
                if (v.size() == 2) return Point{v[0], v[1]};
            } else if constexpr (std::is_same_v<T, Size>) {
                if (v.size() == 2) return Size{v[0], v[1]};
            } else if constexpr (std::is_same_v<T, Rect>) {
                if (v.size() == 4) return Rect{v[0], v[1], v[2], v[3]};
            } else if constexpr (std::is_same_v<T, EdgeInsets>) {
                if (v.size() == 4) return EdgeInsets{v[0], v[1], v[2], v[3]};
            }
        }
        return std::nullopt;
    }
};

template <class T> struct PropertyCast<std::optional<T>> {
    static std::optional<std::optional<T>> from(const std::any& value) {
        if (!value.has_value()) return std::optional<T>{};
        if (auto exact = std::any_cast<std::optional<T>>(&value)) return *exact;
        if (auto inner = PropertyCast<T>::from(value)) return std::optional<T>(*inner);
        return std::nullopt;
    }
};

} // namespace zorvane
