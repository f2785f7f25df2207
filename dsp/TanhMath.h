#pragma once

#include "dsp/StereoPair.h"

// The exponential and tanh of every lane of a pair, or of any vector of
// doubles with its interface: Cody-Waite reduction by ln 2 and Cephes'
// rational approximation on [-ln2/2, ln2/2] (about one ulp). Every vector
// runs the same operations, so a lane's result does not depend on the
// vector it ran in. tanh's argument is limited to +-20, where it is 1 to
// double precision.
namespace TanhMath
{
// e^v = 2^n (q + p) / (q - p) with r = v - n ln2, as the two factors so
// that tanh can fold both divisions into one; for |v| < 700.
template <typename V>
struct ExpFactors
{
    V numerator, denominator;
};

template <typename V>
[[gnu::always_inline]] inline ExpFactors<V> expFactors (V v) noexcept
{
    const V shift = V::both (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const V shiftedN = v * V::both (1.4426950408889634073599) + shift;
    const V n = shiftedN - shift;
    const V r = (v - n * V::both (6.93145751953125e-1)) - n * V::both (1.42860682030941723212e-6);

    const V rr = r * r;
    const V p = r
                * ((V::both (1.26177193074810590878e-4) * rr + V::both (3.02994407707441961300e-2)) * rr
                   + V::both (9.99999999999999999910e-1));
    const V q = ((V::both (3.00198505138664455042e-6) * rr + V::both (2.52448340349684104192e-3)) * rr
                 + V::both (2.27265548208155028766e-1))
                    * rr
                + V::both (2.00000000000000000009e0);
    return { (q + p).scaledByPowerOfTwo (shiftedN), q - p };
}

// tanh = (e^2x - 1) / (e^2x + 1) = (a - b) / (a + b) with e^2x = a / b.
template <typename V>
[[gnu::always_inline]] inline V tanh (V x) noexcept
{
    const V limited = V::greater (V::lesser (x, V::both (20.0)), V::both (-20.0));
    const auto [a, b] = expFactors (limited + limited);
    return (a - b) / (a + b);
}
} // namespace TanhMath
