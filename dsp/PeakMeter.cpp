#include "dsp/PeakMeter.h"

#include <algorithm>
#include <cmath>

void PeakMeter::reset() noexcept
{
    hold = -100.0f;
    published.store (hold, std::memory_order_relaxed);
}

void PeakMeter::measure (const float* left, const float* right, int n) noexcept
{
    float peak = 0.0f;
    if (left != nullptr && right != nullptr)
        for (int i = 0; i < n; ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });

    const float level = peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    hold = std::max (level, hold - 1.5f);
    published.store (hold, std::memory_order_relaxed);
}
