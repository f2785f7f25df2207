#pragma once

#include <cmath>
#include <type_traits>

// The arithmetic of the dynamic offset (dB) at every step, for the band's
// own paths (V double) and the dynamic Bells' lanes (V a vector of doubles,
// one band a lane), so that all of them take the same decisions.
namespace DynamicOffset
{
template <typename V>
[[gnu::always_inline]] inline V constant (double x) noexcept
{
    if constexpr (std::is_floating_point_v<V>)
        return x;
    else
        return V::both (x);
}

// The offset's step toward the knee's target.
template <typename V>
[[gnu::always_inline]] inline V smoothed (V offset, V target) noexcept
{
    return constant<V> (0.02) * target + constant<V> (0.98) * offset;
}

// True (a mask on vectors) where a design at the applied offset still
// serves offset: the two lie within 0.005 dB of each other.
template <typename V>
[[gnu::always_inline]] inline auto keepsDesign (V offset, V applied) noexcept
{
    const V distance = offset - applied;
    if constexpr (std::is_floating_point_v<V>)
        return std::abs (distance) <= 0.005;
    else
        return distance.abs() <= V::both (0.005);
}
} // namespace DynamicOffset
