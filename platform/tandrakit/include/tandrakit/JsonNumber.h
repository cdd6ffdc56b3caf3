// Range-checked conversion of a JSON value to the integer types the service
// stores. A number outside the target's range, NaN or infinity does not
// convert; reentrant.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Lumera {

// Converts a JSON number to T, cutting a fraction toward zero. False, out
// untouched, for any other kind or a value outside T's range.
template <typename T>
bool JsonNumberTo(const nlohmann::json& value, T& out)
{
    static_assert(std::numeric_limits<T>::is_integer && std::numeric_limits<T>::is_signed);
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto v = value.get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // min() is a power of two, so it and -min() are exact doubles.
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        if (!std::isfinite(d) || d < lo || d >= -lo) {
            return false;
        }
        out = static_cast<T>(d);
        return true;
    }
    return false;
}

}  // namespace Lumera
