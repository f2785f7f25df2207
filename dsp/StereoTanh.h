#pragma once

#include "dsp/StereoPair.h"

#include <algorithm>
#include <cmath>

// The exponential and tanh of both lanes at once: Cody-Waite reduction by
// ln 2 and Cephes' rational approximation on [-ln2/2, ln2/2] (about one
// ulp). tanh's argument is limited to +-20, where it is 1 to double precision.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// e^x = 2^n (q + p) / (q - p) with r = x - n ln2; returned as the two factors
// so that tanh can fold both divisions into one.
inline void stereoExpParts (__m128d v, __m128d& numerator, __m128d& denominator) noexcept
{
    const __m128i n = _mm_cvtpd_epi32 (_mm_mul_pd (v, _mm_set1_pd (1.4426950408889634073599)));
    const __m128d nd = _mm_cvtepi32_pd (n);
    __m128d r = _mm_sub_pd (v, _mm_mul_pd (nd, _mm_set1_pd (6.93145751953125e-1)));
    r = _mm_sub_pd (r, _mm_mul_pd (nd, _mm_set1_pd (1.42860682030941723212e-6)));

    const __m128d rr = _mm_mul_pd (r, r);
    __m128d p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (1.26177193074810590878e-4), rr), _mm_set1_pd (3.02994407707441961300e-2));
    p = _mm_mul_pd (r, _mm_add_pd (_mm_mul_pd (p, rr), _mm_set1_pd (9.99999999999999999910e-1)));
    __m128d q = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (3.00198505138664455042e-6), rr), _mm_set1_pd (2.52448340349684104192e-3));
    q = _mm_add_pd (_mm_mul_pd (q, rr), _mm_set1_pd (2.27265548208155028766e-1));
    q = _mm_add_pd (_mm_mul_pd (q, rr), _mm_set1_pd (2.00000000000000000009e0));

    // 2^n from the exponent bits; n + 1023 is positive for |x| < 700.
    const __m128i biased = _mm_add_epi32 (n, _mm_set1_epi32 (1023));
    const __m128i bits = _mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52);
    numerator = _mm_mul_pd (_mm_add_pd (q, p), _mm_castsi128_pd (bits));
    denominator = _mm_sub_pd (q, p);
}

inline StereoPair stereoExp (StereoPair x) noexcept
{
    __m128d numerator, denominator;
    stereoExpParts (x.v, numerator, denominator);
    return { _mm_div_pd (numerator, denominator) };
}

// tanh = (e^2x - 1) / (e^2x + 1) = (a - b) / (a + b) with e^2x = a / b.
inline StereoPair stereoTanh (StereoPair x) noexcept
{
    const __m128d limited = _mm_max_pd (_mm_min_pd (x.v, _mm_set1_pd (20.0)), _mm_set1_pd (-20.0));
    __m128d a, b;
    stereoExpParts (_mm_add_pd (limited, limited), a, b);
    return { _mm_div_pd (_mm_sub_pd (a, b), _mm_add_pd (a, b)) };
}
#else
inline StereoPair stereoExp (StereoPair x) noexcept { return StereoPair::of (std::exp (x.left()), std::exp (x.right())); }

inline StereoPair stereoTanh (StereoPair x) noexcept
{
    const auto one = [] (double v) { return 1.0 - 2.0 / (1.0 + std::exp (2.0 * std::clamp (v, -20.0, 20.0))); };
    return StereoPair::of (one (x.left()), one (x.right()));
}
#endif
