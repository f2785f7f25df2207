/*
 * Does lane-by-lane arithmetic on four floats, with one implementation on SSE2 registers and
 * another on plain floats for other targets. Values come in through load or of, are combined with
 * the operators and lane moves, and leave through store, sum or sums. Both versions add the lanes
 * in the same order, because float addition rounds differently when regrouped; a change to one has
 * to be made in the other.
 */
#pragma once

// Four floats side by side, in one SIMD register where the target has one.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>

struct Float4
{
    // Exists only in this version, so code outside the struct must go through the methods to build
    // on every target.
    __m128 v;

    static Float4 zero() noexcept { return { _mm_setzero_ps() }; }
    static Float4 of (float x0, float x1, float x2, float x3) noexcept { return { _mm_setr_ps (x0, x1, x2, x3) }; }
    // The unaligned form, so x needs four readable floats but no 16-byte alignment.
    static Float4 load (const float* x) noexcept { return { _mm_loadu_ps (x) }; }
    void store (float* x) const noexcept { _mm_storeu_ps (x, v); }
    float sum() const noexcept
    {
        // Gives x0 + x2 and x1 + x3 in the low two lanes; the next line adds those. Lanes 1, 2, 3,
        // 4 give 4 and 6, then 10.
        const __m128 pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
    }
    // { a.sum(), b.sum(), c.sum(), d.sum() }, added in the same order.
    static Float4 sums (Float4 a, Float4 b, Float4 c, Float4 d) noexcept
    {
        // Interleaving leaves a0+a2, b0+b2, a1+a3, b1+b3, so one final addition finishes all four
        // sums.
        const __m128 ab = _mm_add_ps (_mm_unpacklo_ps (a.v, b.v), _mm_unpackhi_ps (a.v, b.v));
        const __m128 cd = _mm_add_ps (_mm_unpacklo_ps (c.v, d.v), _mm_unpackhi_ps (c.v, d.v));
        return { _mm_add_ps (_mm_movelh_ps (ab, cd), _mm_movehl_ps (cd, ab)) };
    }

    // Moves of lanes for two complex values side by side as (re, im) pairs.
    Float4 swapPairs() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)) }; }    // x1 x0 x3 x2
    // Exchanges the two complex values whole, whereas swapPairs exchanges re and im within each.
    Float4 reversePairs() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)) }; } // x2 x3 x0 x1

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
};
#else
struct Float4
{
    float x0, x1, x2, x3;

    static Float4 zero() noexcept { return { 0.0f, 0.0f, 0.0f, 0.0f }; }
    static Float4 of (float a0, float a1, float a2, float a3) noexcept { return { a0, a1, a2, a3 }; }
    static Float4 load (const float* x) noexcept { return { x[0], x[1], x[2], x[3] }; }
    void store (float* x) const noexcept
    {
        x[0] = x0;
        x[1] = x1;
        x[2] = x2;
        x[3] = x3;
    }
    // The grouping copies the SSE2 version; adding from left to right could round differently.
    float sum() const noexcept { return (x0 + x2) + (x1 + x3); }
    static Float4 sums (Float4 a, Float4 b, Float4 c, Float4 d) noexcept { return { a.sum(), b.sum(), c.sum(), d.sum() }; }

    Float4 swapPairs() const noexcept { return { x1, x0, x3, x2 }; }
    Float4 reversePairs() const noexcept { return { x2, x3, x0, x1 }; }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { a.x0 + b.x0, a.x1 + b.x1, a.x2 + b.x2, a.x3 + b.x3 }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { a.x0 - b.x0, a.x1 - b.x1, a.x2 - b.x2, a.x3 - b.x3 }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { a.x0 * b.x0, a.x1 * b.x1, a.x2 * b.x2, a.x3 * b.x3 }; }
};
#endif
