#pragma once

// Two doubles side by side (lane 0 left, lane 1 right), in one SIMD register
// where the target has one, so both channels of a section run as one.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>

struct StereoPair
{
    __m128d v;

    static StereoPair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    static StereoPair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    StereoPair swapped() const noexcept { return { _mm_shuffle_pd (v, v, 1) }; }
    StereoPair leftOnly() const noexcept { return { _mm_move_sd (_mm_setzero_pd(), v) }; }
    StereoPair rightOnly() const noexcept { return { _mm_move_sd (v, _mm_setzero_pd()) }; }
    StereoPair leftBoth() const noexcept { return { _mm_unpacklo_pd (v, v) }; }
    // Lane 0 of this, lane 1 of other.
    StereoPair withRightOf (StereoPair other) const noexcept { return { _mm_move_sd (other.v, v) }; }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend bool operator== (StereoPair a, StereoPair b) noexcept { return _mm_movemask_pd (_mm_cmpeq_pd (a.v, b.v)) == 3; }
};
#else
struct StereoPair
{
    double l, r;

    static StereoPair of (double left, double right) noexcept { return { left, right }; }
    static StereoPair both (double x) noexcept { return { x, x }; }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }
    StereoPair swapped() const noexcept { return { r, l }; }
    StereoPair leftOnly() const noexcept { return { l, 0.0 }; }
    StereoPair rightOnly() const noexcept { return { 0.0, r }; }
    StereoPair leftBoth() const noexcept { return { l, l }; }
    StereoPair withRightOf (StereoPair other) const noexcept { return { l, other.r }; }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend bool operator== (StereoPair a, StereoPair b) noexcept { return a.l == b.l && a.r == b.r; }
};
#endif
