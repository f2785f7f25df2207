/*
 * Gives two doubles one arithmetic type whose operations act on both lanes alike. The preprocessor
 * picks one of two versions, an SSE2 register or two plain doubles, and both offer the same
 * members, so code such as TanhMath compiles against either; a member added to one is needed in
 * the other. Comparisons yield a Mask, which select turns into a lane-by-lane choice without
 * branching. mantissaNearOne takes a number apart into mantissa and exponent, while
 * scaledByPowerOfTwo multiplies a power of two back in.
 */
#pragma once

// Two doubles side by side (lane 0 left, lane 1 right), in one SIMD register
// where the target has one, so both channels of a section run as one.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <cstddef>
#include <emmintrin.h>

struct StereoPair
{
    __m128d v;

    static constexpr size_t numLanes = 2;
    // _mm_set_pd takes the high lane first, hence right before left.
    static StereoPair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    // The unaligned load lets x point at any two adjacent doubles, with no 16-byte alignment
    // needed; store does the same.
    static StereoPair load (const double* x) noexcept { return { _mm_loadu_pd (x) }; }
    // Two floats, widened.
    static StereoPair loadFloats (const float* x) noexcept
    {
        // The integer load fetches exactly 8 bytes, so nothing after x[1] is read. The casts only
        // reinterpret the register; the conversion to double comes last.
        return { _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (x)))) };
    }
    void store (double* x) const noexcept { _mm_storeu_pd (x, v); }
    static StereoPair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    // _mm_cvtsd_f64 reads lane 0 only, so lane 1 is first copied down into it.
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    double last() const noexcept { return right(); }
    StereoPair swapped() const noexcept { return { _mm_shuffle_pd (v, v, 1) }; }
    // _mm_move_sd takes lane 0 from its second argument and lane 1 from its first, so the argument
    // order decides which lane is zeroed here and in rightOnly.
    StereoPair leftOnly() const noexcept { return { _mm_move_sd (_mm_setzero_pd(), v) }; }
    StereoPair rightOnly() const noexcept { return { _mm_move_sd (v, _mm_setzero_pd()) }; }
    StereoPair leftBoth() const noexcept { return { _mm_unpacklo_pd (v, v) }; }
    // Lane 0 of this, lane 1 of other.
    StereoPair withRightOf (StereoPair other) const noexcept { return { _mm_move_sd (other.v, v) }; }
    // Lane 0 x, lane 1 lane 0 of this.
    StereoPair shiftedIn (double x) const noexcept { return { _mm_unpacklo_pd (_mm_set_sd (x), v) }; }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend StereoPair operator/ (StereoPair a, StereoPair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    // One bool for the whole pair, not a Mask: both lanes must match, and a NaN in either lane
    // makes it false.
    friend bool operator== (StereoPair a, StereoPair b) noexcept { return _mm_movemask_pd (_mm_cmpeq_pd (a.v, b.v)) == 3; }

    // -0.0 has only the sign bit set, so the and-not clears the sign and leaves the other bits as
    // they are.
    StereoPair abs() const noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), v) }; }
    // Rounded to single precision (GCC 12 drops that rounding inside _mm_set_pd).
    StereoPair roundedToFloat() const noexcept { return { _mm_cvtps_pd (_mm_cvtpd_ps (v)) }; }

    // this * 2^k for integral k in -1022..1023, exactly, from shiftedK = k + 1.5 * 2^52,
    // which holds k in its low bits.
    StereoPair scaledByPowerOfTwo (StereoPair shiftedK) const noexcept
    {
        // Between 2^52 and 2^53 neighbouring doubles are exactly 1 apart, so subtracting the bit
        // patterns as integers gives k itself, negative values included.
        const __m128i ki = _mm_sub_epi64 (_mm_castpd_si128 (shiftedK.v), _mm_castpd_si128 (_mm_set1_pd (6755399441055744.0)));
        // Builds 2^k directly from its exponent field: k = 3 gives 1026 in the field, which is
        // 8.0. At k = -1023 the field would be 0 and the factor zero, at k = 1024 it would be
        // infinity, hence the stated range.
        const __m128i scale = _mm_slli_epi64 (_mm_add_epi64 (ki, _mm_set1_epi64x (1023)), 52);
        return { _mm_mul_pd (v, _mm_castsi128_pd (scale)) };
    }

    // For positive normal lanes: this = mantissa * 2^exponent, mantissa in
    // [sqrt 0.5, sqrt 2): the bits less those of sqrt 0.5's fraction carry
    // into the exponent exactly when the mantissa in [0.5, 1) lies below it.
    StereoPair mantissaNearOne (StereoPair& exponent) const noexcept
    {
        const __m128i rootHalf = _mm_set1_epi64x (0x3fe6a09e667f3bcdLL), fractionBits = _mm_set1_epi64x (0x000fffffffffffffLL);
        // Traced: 6 = 0.75 * 2^3 keeps its exponent field of 1025, as its fraction is not below
        // that of sqrt 0.5. 5 = 0.625 * 2^3 borrows from the field, leaving 1024, and ends as 1.25
        // * 2^2.
        const __m128i bits = _mm_sub_epi64 (_mm_castpd_si128 (v), _mm_and_si128 (rootHalf, fractionBits));
        const __m128d twoTo52 = _mm_set1_pd (4503599627370496.0);
        // SSE2 has no conversion from 64-bit integers to double. Putting the exponent field into
        // the low bits of 2^52 makes the double 2^52 + field, and the subtraction below then
        // leaves field - 1022, so 1025 becomes 3.
        const __m128d biased = _mm_castsi128_pd (_mm_or_si128 (_mm_srli_epi64 (bits, 52), _mm_castpd_si128 (twoTo52)));
        exponent = { _mm_sub_pd (biased, _mm_set1_pd (4503599627370496.0 + 1022.0)) };
        // Adds back what was subtracted above, now under the exponent of [0.5, 1). A large
        // remainder carries into the exponent field, which is how mantissas from 1 up to sqrt 2
        // arise.
        return { _mm_castsi128_pd (_mm_add_epi64 (_mm_and_si128 (bits, fractionBits), rootHalf)) };
    }

    // Lane-wise comparisons (false where either side is NaN) and the choice between two pairs.
    struct Mask
    {
        // Each lane is all ones or all zeros; select relies on this because it mixes bit by bit.
        __m128d m;

        bool all() const noexcept { return _mm_movemask_pd (m) == 3; }
        // Lane i in bit i.
        unsigned bits() const noexcept { return static_cast<unsigned> (_mm_movemask_pd (m)); }
        // The inverse of bits(): 2 gives left false and right true.
        static Mask fromBits (unsigned b) noexcept { return lanes ((b & 1) != 0, (b & 2) != 0); }
        friend Mask operator| (Mask a, Mask b) noexcept { return { _mm_or_pd (a.m, b.m) }; }
        friend Mask operator& (Mask a, Mask b) noexcept { return { _mm_and_pd (a.m, b.m) }; }
    };
    static Mask lanes (bool left, bool right) noexcept { return { _mm_castsi128_pd (_mm_set_epi64x (right ? -1 : 0, left ? -1 : 0)) }; }
    friend Mask operator> (StereoPair a, StereoPair b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend Mask operator<(StereoPair a, StereoPair b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend Mask operator<= (StereoPair a, StereoPair b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    static StereoPair select (Mask m, StereoPair ifTrue, StereoPair ifFalse) noexcept
    {
        // Both candidates have already been computed, so select saves no work and only picks
        // results.
        return { _mm_or_pd (_mm_and_pd (m.m, ifTrue.v), _mm_andnot_pd (m.m, ifFalse.v)) };
    }
    // select (a < b, a, b) and select (a > b, a, b) in one operation.
    static StereoPair lesser (StereoPair a, StereoPair b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    // Where either lane is NaN, or both are equal, the result is b, so swapping the arguments can
    // change the result.
    static StereoPair greater (StereoPair a, StereoPair b) noexcept { return { _mm_max_pd (a.v, b.v) }; }
};
#else
#include <cmath>
#include <cstddef>

// The version for targets without SSE2. It follows the same lane order and the same NaN and tie
// rules as the register version.
struct StereoPair
{
    double l, r;

    static constexpr size_t numLanes = 2;
    static StereoPair of (double left, double right) noexcept { return { left, right }; }
    static StereoPair load (const double* x) noexcept { return { x[0], x[1] }; }
    static StereoPair loadFloats (const float* x) noexcept { return { x[0], x[1] }; }
    void store (double* x) const noexcept
    {
        x[0] = l;
        x[1] = r;
    }
    static StereoPair both (double x) noexcept { return { x, x }; }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }
    double last() const noexcept { return r; }
    StereoPair swapped() const noexcept { return { r, l }; }
    StereoPair leftOnly() const noexcept { return { l, 0.0 }; }
    StereoPair rightOnly() const noexcept { return { 0.0, r }; }
    StereoPair leftBoth() const noexcept { return { l, l }; }
    StereoPair withRightOf (StereoPair other) const noexcept { return { l, other.r }; }
    StereoPair shiftedIn (double x) const noexcept { return { x, l }; }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend StereoPair operator/ (StereoPair a, StereoPair b) noexcept { return { a.l / b.l, a.r / b.r }; }
    friend bool operator== (StereoPair a, StereoPair b) noexcept { return a.l == b.l && a.r == b.r; }

    StereoPair abs() const noexcept { return { std::abs (l), std::abs (r) }; }
    StereoPair roundedToFloat() const noexcept
    {
        return { static_cast<double> (static_cast<float> (l)), static_cast<double> (static_cast<float> (r)) };
    }

    StereoPair scaledByPowerOfTwo (StereoPair shiftedK) const noexcept
    {
        // Subtracting 1.5 * 2^52 is exact here and leaves k as a whole number, so the cast to int
        // loses nothing.
        const auto k = [] (double shifted) { return static_cast<int> (shifted - 6755399441055744.0); };
        return { std::ldexp (l, k (shiftedK.l)), std::ldexp (r, k (shiftedK.r)) };
    }

    StereoPair mantissaNearOne (StereoPair& exponent) const noexcept
    {
        // frexp gives m in [0.5, 1). Below sqrt 0.5 the mantissa is doubled and the exponent
        // lowered by one, which keeps the product: 5 = 0.625 * 2^3 becomes 1.25 * 2^2.
        const auto near = [] (double x, double& e)
        {
            int i = 0;
            const double m = std::frexp (x, &i);
            const bool low = m < 0.70710678118654752440;
            e = static_cast<double> (low ? i - 1 : i);
            return low ? m + m : m;
        };
        StereoPair m;
        m.l = near (l, exponent.l);
        m.r = near (r, exponent.r);
        return m;
    }

    struct Mask
    {
        bool l, r;

        bool all() const noexcept { return l && r; }
        // Same bit order as _mm_movemask_pd, so a value from bits() means the same in both
        // versions.
        unsigned bits() const noexcept { return (l ? 1u : 0u) | (r ? 2u : 0u); }
        static Mask fromBits (unsigned b) noexcept { return { (b & 1) != 0, (b & 2) != 0 }; }
        friend Mask operator| (Mask a, Mask b) noexcept { return { a.l || b.l, a.r || b.r }; }
        friend Mask operator& (Mask a, Mask b) noexcept { return { a.l && b.l, a.r && b.r }; }
    };
    static Mask lanes (bool left, bool right) noexcept { return { left, right }; }
    friend Mask operator> (StereoPair a, StereoPair b) noexcept { return { a.l > b.l, a.r > b.r }; }
    friend Mask operator<(StereoPair a, StereoPair b) noexcept { return { a.l < b.l, a.r < b.r }; }
    friend Mask operator<= (StereoPair a, StereoPair b) noexcept { return { a.l <= b.l, a.r <= b.r }; }
    static StereoPair select (Mask m, StereoPair ifTrue, StereoPair ifFalse) noexcept
    {
        return { m.l ? ifTrue.l : ifFalse.l, m.r ? ifTrue.r : ifFalse.r };
    }
    // Going through select makes ties and NaN yield b, as _mm_min_pd and _mm_max_pd do.
    static StereoPair lesser (StereoPair a, StereoPair b) noexcept { return select (a < b, a, b); }
    static StereoPair greater (StereoPair a, StereoPair b) noexcept { return select (a > b, a, b); }
};
#endif
