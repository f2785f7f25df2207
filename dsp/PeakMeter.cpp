#include "dsp/PeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
// The largest absolute sample of x, ignoring NaN; the largest value does not
// depend on the order it is looked for in, so eight lanes look at once.
float largestMagnitude (const float* x, int n, float peak) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // maxps (a, m) is a > m ? a : m, which keeps m when a is NaN.
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 m0 = _mm_setzero_ps(), m1 = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        m0 = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i), magnitude), m0);
        m1 = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i + 4), magnitude), m1);
    }
    std::array<float, 4> lanes;
    _mm_storeu_ps (lanes.data(), _mm_max_ps (m0, m1));
    for (const float a : lanes)
        peak = peak < a ? a : peak;
#endif
    for (; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        peak = peak < a ? a : peak;
    }
    return peak;
}
} // namespace

void PeakMeter::reset() noexcept
{
    hold = floorDb;
    published.store (hold, std::memory_order_relaxed);
}

void PeakMeter::measure (const float* left, const float* right, int n) noexcept
{
    float peak = 0.0f;
    if (left != nullptr && right != nullptr)
        peak = largestMagnitude (right, n, largestMagnitude (left, n, peak));

    const float level = peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    hold = std::max (level, hold - 1.5f);
    published.store (hold, std::memory_order_relaxed);
}
