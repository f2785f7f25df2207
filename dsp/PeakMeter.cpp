#include "dsp/PeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// The largest absolute sample of x, ignoring NaN. Eight independent lanes
// let the compiler keep the comparisons in vector registers; the largest
// value does not depend on the order it is looked for in.
float largestMagnitude (const float* x, int n, float peak) noexcept
{
    std::array<float, 8> lanes {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < lanes.size(); ++k)
        {
            const float a = std::abs (x[i + static_cast<int> (k)]);
            lanes[k] = lanes[k] < a ? a : lanes[k];
        }
    for (; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        peak = peak < a ? a : peak;
    }
    for (const float a : lanes)
        peak = peak < a ? a : peak;
    return peak;
}
} // namespace

void PeakMeter::reset() noexcept
{
    hold = -100.0f;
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
