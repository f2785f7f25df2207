#pragma once

// Four doubles in one AVX register, with StereoPair's interface. Its
// arithmetic is built for AVX, the members that work on 64-bit integers or
// move lanes across the register's halves (the exponent and mantissa, the
// shift, the masks from bits) for AVX2: only code built for those may use
// them. None of them fuses a multiply and an add, so every lane rounds as
// StereoPair's does.
#if defined(__GNUC__) && defined(__x86_64__)
#include <array>
#include <cstddef>
#include <immintrin.h>

#define QUORVEL_HAS_DOUBLE_QUAD 1
#define QUORVEL_AVX [[gnu::target ("avx")]]
#define QUORVEL_AVX2 [[gnu::target ("avx2")]]

struct DoubleQuad
{
    __m256d v;

    static constexpr size_t numLanes = 4;
    QUORVEL_AVX static DoubleQuad both (double x) noexcept { return { _mm256_set1_pd (x) }; }
    QUORVEL_AVX static DoubleQuad load (const double* x) noexcept { return { _mm256_loadu_pd (x) }; }
    QUORVEL_AVX void store (double* x) const noexcept { _mm256_storeu_pd (x, v); }
    QUORVEL_AVX double last() const noexcept
    {
        const __m128d high = _mm256_extractf128_pd (v, 1);
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
    }
    // Lane 0 x, lane i + 1 lane i of this.
    QUORVEL_AVX2 DoubleQuad shiftedIn (double x) const noexcept
    {
        return { _mm256_blend_pd (_mm256_permute4x64_pd (v, 0x90), _mm256_set1_pd (x), 1) };
    }

    QUORVEL_AVX friend DoubleQuad operator+ (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
    QUORVEL_AVX friend DoubleQuad operator- (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
    QUORVEL_AVX friend DoubleQuad operator* (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
    QUORVEL_AVX friend DoubleQuad operator/ (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }

    QUORVEL_AVX DoubleQuad abs() const noexcept { return { _mm256_andnot_pd (_mm256_set1_pd (-0.0), v) }; }
    QUORVEL_AVX DoubleQuad roundedToFloat() const noexcept { return { _mm256_cvtps_pd (_mm256_cvtpd_ps (v)) }; }

    // this * 2^k for integral k in -1022..1023, exactly, from shiftedK = k + 1.5 * 2^52.
    QUORVEL_AVX2 DoubleQuad scaledByPowerOfTwo (DoubleQuad shiftedK) const noexcept
    {
        const __m256i ki = _mm256_sub_epi64 (_mm256_castpd_si256 (shiftedK.v), _mm256_castpd_si256 (_mm256_set1_pd (6755399441055744.0)));
        const __m256i scale = _mm256_slli_epi64 (_mm256_add_epi64 (ki, _mm256_set1_epi64x (1023)), 52);
        return { _mm256_mul_pd (v, _mm256_castsi256_pd (scale)) };
    }

    // For positive normal lanes: this = mantissa * 2^exponent, mantissa in
    // [sqrt 0.5, sqrt 2): the bits less those of sqrt 0.5's fraction carry
    // into the exponent exactly when the mantissa in [0.5, 1) lies below it.
    QUORVEL_AVX2 DoubleQuad mantissaNearOne (DoubleQuad& exponent) const noexcept
    {
        const __m256i rootHalf = _mm256_set1_epi64x (0x3fe6a09e667f3bcdLL), fractionBits = _mm256_set1_epi64x (0x000fffffffffffffLL);
        const __m256i bits = _mm256_sub_epi64 (_mm256_castpd_si256 (v), _mm256_and_si256 (rootHalf, fractionBits));
        const __m256d twoTo52 = _mm256_set1_pd (4503599627370496.0);
        const __m256d biased = _mm256_castsi256_pd (_mm256_or_si256 (_mm256_srli_epi64 (bits, 52), _mm256_castpd_si256 (twoTo52)));
        exponent = { _mm256_sub_pd (biased, _mm256_set1_pd (4503599627370496.0 + 1022.0)) };
        return { _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_and_si256 (bits, fractionBits), rootHalf)) };
    }

    // Lane-wise comparisons (false where either side is NaN) and the choice between two quads.
    struct Mask
    {
        __m256d m;

        QUORVEL_AVX bool all() const noexcept { return _mm256_movemask_pd (m) == 15; }
        // Lane i in bit i.
        QUORVEL_AVX unsigned bits() const noexcept { return static_cast<unsigned> (_mm256_movemask_pd (m)); }
        // For b below 16, one sign-extending load: byte i of entry b is all ones
        // where b has bit i.
        QUORVEL_AVX2 static Mask fromBits (unsigned b) noexcept
        {
            static constexpr auto bytes = []
            {
                std::array<int, 16> t {};
                for (unsigned e = 0; e < t.size(); ++e)
                    for (unsigned i = 0; i < numLanes; ++i)
                        if ((e & (1u << i)) != 0)
                            t[e] = static_cast<int> (static_cast<unsigned> (t[e]) | (0xffu << (8 * i)));
                return t;
            }();
            return { _mm256_castsi256_pd (_mm256_cvtepi8_epi64 (_mm_cvtsi32_si128 (bytes[b]))) };
        }
        QUORVEL_AVX friend Mask operator| (Mask a, Mask b) noexcept { return { _mm256_or_pd (a.m, b.m) }; }
        QUORVEL_AVX friend Mask operator& (Mask a, Mask b) noexcept { return { _mm256_and_pd (a.m, b.m) }; }
    };
    QUORVEL_AVX friend Mask operator> (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
    QUORVEL_AVX friend Mask operator<(DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
    QUORVEL_AVX friend Mask operator<= (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
    QUORVEL_AVX static DoubleQuad select (Mask m, DoubleQuad ifTrue, DoubleQuad ifFalse) noexcept
    {
        return { _mm256_blendv_pd (ifFalse.v, ifTrue.v, m.m) };
    }
    // select (a < b, a, b) and select (a > b, a, b) in one operation.
    QUORVEL_AVX static DoubleQuad lesser (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_min_pd (a.v, b.v) }; }
    QUORVEL_AVX static DoubleQuad greater (DoubleQuad a, DoubleQuad b) noexcept { return { _mm256_max_pd (a.v, b.v) }; }
};
#endif
