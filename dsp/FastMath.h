#pragma once

#include "dsp/StereoPair.h"

#include <bit>
#include <cstdint>

// Branch-free approximations of the exponential, the logarithm, tanh and
// decibels, with no library call. The double ones work on every lane of a
// pair or of any vector of doubles with its interface (DoubleQuad), and the
// scalar versions run the same operations in a pair: a lane's result does
// not depend on the vector it ran in, so a dynamic band run in one lane
// matches the same band run alone bit for bit.
namespace FastMath
{
// exp x = 2^k (q + p) / (q - p): Cody-Waite reduction r = x - k ln 2,
// |r| <= ln 2 / 2, and Cephes' rational approximation on r.
// shiftedK is k + 1.5 * 2^52, which holds k in its low bits.

// The constants, which a loop may build once ahead of it: inside a branch
// the compiler would broadcast them anew at every use.
template <typename V>
struct ExpConstants
{
    V hi, lo, shift, log2e, ln2High, ln2Low, p0, p1, p2, q0, q1, q2, two;
};

template <typename V>
[[gnu::always_inline]] inline ExpConstants<V> expConstants() noexcept
{
    return { V::both (700.0),
             V::both (-700.0),
             V::both (6755399441055744.0), // 1.5 * 2^52: adding it rounds to an integer
             V::both (1.4426950408889634074),
             V::both (6.93145751953125e-1),
             V::both (1.42860682030941723212e-6),
             V::both (1.26177193074810590878e-4),
             V::both (3.02994407707441961300e-2),
             V::both (9.99999999999999999910e-1),
             V::both (3.00198505138664455042e-6),
             V::both (2.52448340349684104192e-3),
             V::both (2.27265548208155028766e-1),
             V::both (2.0) };
}

// exp in two halves, so that a pipeline can run them on consecutive
// samples; the whole is the first half, then the second:
// exp x = (1 + 2 p / (q - p)) 2^k. The first half also gives q + p, of
// which tanh makes the other factor of its quotient.
template <typename V>
struct ExpParts
{
    V shiftedK, p, qMinusP, qPlusP;
};

// Beyond |x| = 700, x acts as +-700 (NaN as 700); unclamped, for |x| < 700.
// The reduction stands here rather than in a function of its own below: one
// more level of always_inline calls reorders the dynamic Bells' AVX2 steps,
// which measured 5 % slower (BM_Dynamic24BellsAuto, median of ten paired runs).
template <bool clamped = true, typename V>
[[gnu::always_inline]] inline ExpParts<V> expFirstHalf (V x, const ExpConstants<V>& c) noexcept
{
    if constexpr (clamped)
        x = V::greater (V::lesser (x, c.hi), c.lo);
    const V shiftedK = x * c.log2e + c.shift;
    const V k = shiftedK - c.shift;
    const V r = (x - k * c.ln2High) - k * c.ln2Low;
    const V rr = r * r;
    const V p = r * ((c.p0 * rr + c.p1) * rr + c.p2);
    const V q = ((c.q0 * rr + c.q1) * rr + c.q2) * rr + c.two;
    return { shiftedK, p, q - p, q + p };
}

template <typename V>
inline ExpParts<V> expFirstHalf (V x) noexcept
{
    return expFirstHalf (x, expConstants<V>());
}

template <typename V>
inline V expSecondHalf (const ExpParts<V>& parts) noexcept
{
    const V e = parts.p / parts.qMinusP;
    return (V::both (1.0) + (e + e)).scaledByPowerOfTwo (parts.shiftedK);
}

// Within 2 ulp of exp for |x| <= 700.
template <typename V>
inline V exp (V x) noexcept
{
    return expSecondHalf (expFirstHalf (x));
}

// e^v as the two factors of its quotient, 2^k (q + p) and q - p, so that
// tanh can fold both divisions into one; for |v| < 700.
template <typename V>
struct ExpFactors
{
    V numerator, denominator;
};

template <typename V>
[[gnu::always_inline]] inline ExpFactors<V> expFactors (V v) noexcept
{
    const auto parts = expFirstHalf<false> (v, expConstants<V>());
    return { parts.qPlusP.scaledByPowerOfTwo (parts.shiftedK), parts.qMinusP };
}

// tanh = (e^2x - 1) / (e^2x + 1) = (a - b) / (a + b) with e^2x = a / b
// (about one ulp). The argument is limited to +-20, where tanh is 1 to
// double precision.
template <typename V>
[[gnu::always_inline]] inline V tanh (V x) noexcept
{
    const V limited = V::greater (V::lesser (x, V::both (20.0)), V::both (-20.0));
    const auto [a, b] = expFactors (limited + limited);
    return (a - b) / (a + b);
}

// ln x = e ln 2 + 2 atanh s with s = (m - 1) / (m + 1), m in [sqrt 0.5, sqrt 2),
// in two halves as exp.
template <typename V>
struct LogParts
{
    V e, s;
};

// For positive normal x.
template <typename V>
inline LogParts<V> logFirstHalf (V x) noexcept
{
    V e;
    const V f = x.mantissaNearOne (e) - V::both (1.0);
    return { e, f / (V::both (2.0) + f) };
}

// The atanh series cut after s^17 (|s| <= 0.1716, so the rest is below
// 4e-16), its powers of s^2 grouped so that they need not wait for each other.
template <typename V>
inline V logSecondHalf (const LogParts<V>& parts) noexcept
{
    const auto c = [] (int i) { return V::both (1.0 / (2 * i + 3)); };
    const V s = parts.s, z = s * s, z2 = z * z, z4 = z2 * z2;
    const V low = (c (0) + c (1) * z) + (c (2) + c (3) * z) * z2;
    const V high = (c (4) + c (5) * z) + (c (6) + c (7) * z) * z2;
    const V twoS = s + s;
    return parts.e * V::both (0.69314718055994530942) + (twoS + twoS * z * (low + high * z4));
}

// Within 1e-15 of ln x plus 2 ulp of it, for positive normal x.
template <typename V>
inline V log (V x) noexcept
{
    return logSecondHalf (logFirstHalf (x));
}

inline double exp (double x) noexcept { return exp (StereoPair::both (x)).left(); }
inline double log (double x) noexcept { return log (StereoPair::both (x)).left(); }

// 10 log10 x for a positive normal float x to within 1e-4 dB, so that a
// loop over many values vectorises: x = 2^e m with m in [sqrt 0.5, sqrt 2)
// straight from the bits, ln m from the atanh series cut after t^7.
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
} // namespace FastMath
