#pragma once

#include <bit>
#include <cstdint>

// 10·log10 (x) for a positive normal x to within 1e-4 dB, without a library
// call or a branch so that a loop over many values vectorises: x = 2^e·m
// with m in [√½, √2) straight from the bits, ln m from the atanh series.
inline float powerToDb (float x) noexcept
{
    const auto bits = std::bit_cast<std::int32_t> (x);
    const std::int32_t exponent = (bits - 0x3f3504f3) >> 23;
    const float m = std::bit_cast<float> (bits - exponent * (1 << 23));

    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f))));
    constexpr float ln2 = 0.693147181f, dbPerNeper = 4.34294482f; // 10 / ln 10
    return dbPerNeper * ((float) exponent * ln2 + lnM);
}
