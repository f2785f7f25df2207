#pragma once

#include "dsp/DoubleQuad.h"

#if QUORVEL_HAS_DOUBLE_QUAD
// stereoTanh on four lanes, for code built for AVX2: the same operations in
// the same order lane by lane, so every lane equals stereoTanh's bit for bit.
QUORVEL_AVX2 inline DoubleQuad quadTanh (DoubleQuad x) noexcept
{
    const __m256d limited = _mm256_max_pd (_mm256_min_pd (x.v, _mm256_set1_pd (20.0)), _mm256_set1_pd (-20.0));
    const __m256d v = _mm256_add_pd (limited, limited);

    const __m128i n = _mm256_cvtpd_epi32 (_mm256_mul_pd (v, _mm256_set1_pd (1.4426950408889634073599)));
    const __m256d nd = _mm256_cvtepi32_pd (n);
    __m256d r = _mm256_sub_pd (v, _mm256_mul_pd (nd, _mm256_set1_pd (6.93145751953125e-1)));
    r = _mm256_sub_pd (r, _mm256_mul_pd (nd, _mm256_set1_pd (1.42860682030941723212e-6)));

    const __m256d rr = _mm256_mul_pd (r, r);
    __m256d p = _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (1.26177193074810590878e-4), rr), _mm256_set1_pd (3.02994407707441961300e-2));
    p = _mm256_mul_pd (r, _mm256_add_pd (_mm256_mul_pd (p, rr), _mm256_set1_pd (9.99999999999999999910e-1)));
    __m256d q = _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (3.00198505138664455042e-6), rr), _mm256_set1_pd (2.52448340349684104192e-3));
    q = _mm256_add_pd (_mm256_mul_pd (q, rr), _mm256_set1_pd (2.27265548208155028766e-1));
    q = _mm256_add_pd (_mm256_mul_pd (q, rr), _mm256_set1_pd (2.00000000000000000009e0));

    // 2^n from the exponent bits; n + 1023 is positive for |x| < 700.
    const __m256i biased = _mm256_cvtepu32_epi64 (_mm_add_epi32 (n, _mm_set1_epi32 (1023)));
    const __m256d scale = _mm256_castsi256_pd (_mm256_slli_epi64 (biased, 52));
    const __m256d a = _mm256_mul_pd (_mm256_add_pd (q, p), scale), b = _mm256_sub_pd (q, p);
    return { _mm256_div_pd (_mm256_sub_pd (a, b), _mm256_add_pd (a, b)) };
}
#endif
