#pragma once

#include "dsp/StereoPair.h"

// Natural exponential and logarithm of every lane of a pair (or of any
// vector of doubles with its interface), branch-free, with the scalar
// versions computed by the same operations: a dynamic band run in one lane
// then matches the same band run alone bit for bit.
namespace PairMath
{
// Each function in two halves, so that a pipeline can run them on
// consecutive samples; the whole is the first half, then the second.

// exp x = (1 + 2 p / (q - p)) 2^k: Cephes' rational approximation on
// r = x - k ln 2, |r| <= ln 2 / 2.
// shiftedK is k + 1.5 * 2^52, which holds k in its low bits.
template <typename V>
struct ExpParts
{
    V shiftedK, p, qMinusP;
};

// The constants of expFirstHalf, which a loop may build once ahead of it:
// inside a branch the compiler would broadcast them anew at every use.
template <typename P>
struct ExpConstants
{
    P hi, lo, shift, log2e, ln2High, ln2Low, p0, p1, p2, q0, q1, q2, two;
};

template <typename P>
[[gnu::always_inline]] inline ExpConstants<P> expConstants() noexcept
{
    return { P::both (700.0),
             P::both (-700.0),
             P::both (6755399441055744.0), // 1.5 * 2^52 rounds to an integer
             P::both (1.4426950408889634074),
             P::both (6.93145751953125e-1),
             P::both (1.42860682030941723212e-6),
             P::both (1.26177193074810590878e-4),
             P::both (3.02994407707441961300e-2),
             P::both (9.99999999999999999910e-1),
             P::both (3.00198505138664455042e-6),
             P::both (2.52448340349684104192e-3),
             P::both (2.27265548208155028766e-1),
             P::both (2.0) };
}

// Beyond |x| = 700, x acts as +-700 (NaN as 700).
template <typename P>
[[gnu::always_inline]] inline ExpParts<P> expFirstHalf (P x, const ExpConstants<P>& c) noexcept
{
    x = P::greater (P::lesser (x, c.hi), c.lo);
    const P shiftedK = x * c.log2e + c.shift;
    const P k = shiftedK - c.shift;
    const P r = (x - k * c.ln2High) - k * c.ln2Low;
    const P rr = r * r;
    const P p = r * ((c.p0 * rr + c.p1) * rr + c.p2);
    const P q = ((c.q0 * rr + c.q1) * rr + c.q2) * rr + c.two;
    return { shiftedK, p, q - p };
}

template <typename P>
inline ExpParts<P> expFirstHalf (P x) noexcept
{
    return expFirstHalf (x, expConstants<P>());
}

template <typename P>
inline P expSecondHalf (const ExpParts<P>& parts) noexcept
{
    const P e = parts.p / parts.qMinusP;
    return (P::both (1.0) + (e + e)).scaledByPowerOfTwo (parts.shiftedK);
}

// Within 2 ulp of exp for |x| <= 700.
template <typename P>
inline P exp (P x) noexcept
{
    return expSecondHalf (expFirstHalf (x));
}

// ln x = e ln 2 + 2 atanh s with s = (m - 1) / (m + 1), m in [sqrt 0.5, sqrt 2).
template <typename V>
struct LogParts
{
    V e, s;
};

// For positive normal x.
template <typename P>
inline LogParts<P> logFirstHalf (P x) noexcept
{
    P e;
    const P f = x.mantissaNearOne (e) - P::both (1.0);
    return { e, f / (P::both (2.0) + f) };
}

// The atanh series cut after s^17 (|s| <= 0.1716, so the rest is below
// 4e-16), its powers of s^2 grouped so that they need not wait for each other.
template <typename P>
inline P logSecondHalf (const LogParts<P>& parts) noexcept
{
    const auto c = [] (int i) { return P::both (1.0 / (2 * i + 3)); };
    const P s = parts.s, z = s * s, z2 = z * z, z4 = z2 * z2;
    const P low = (c (0) + c (1) * z) + (c (2) + c (3) * z) * z2;
    const P high = (c (4) + c (5) * z) + (c (6) + c (7) * z) * z2;
    const P twoS = s + s;
    return parts.e * P::both (0.69314718055994530942) + (twoS + twoS * z * (low + high * z4));
}

// Within 1e-15 of ln x plus 2 ulp of it, for positive normal x.
template <typename P>
inline P log (P x) noexcept
{
    return logSecondHalf (logFirstHalf (x));
}

inline double exp (double x) noexcept { return exp (StereoPair::both (x)).left(); }
inline double log (double x) noexcept { return log (StereoPair::both (x)).left(); }
} // namespace PairMath
