#pragma once

#include <atomic>

// Block peak level in dB with a hold that falls 1.5 dB per block.
struct PeakMeter
{
    static constexpr float floorDb = -100.0f;

    float hold = floorDb;
    std::atomic<float> published { floorDb };

    void reset() noexcept;
    // Measures the larger absolute sample of two channels of n samples; a
    // buffer known to be silent passes nullptr.
    void measure (const float* left, const float* right, int n) noexcept;
};
