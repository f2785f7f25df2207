#pragma once

#include "dsp/BandParams.h"
#include "dsp/BiquadSection.h"

#include <vector>

// The redesign a dynamic offset triggers: only the gain moves, so the band's
// trigonometry is computed once per setting and the cookbook sections of
// designBandSection are rebuilt from it with a single exponential.
struct DynamicGainDesign
{
    enum class Kind
    {
        None,
        Peak,
        LowShelf,
        HighShelf,
        Tilt
    };

    // The exponent of sqrt(A) = 10^(gain / 80) per dB.
    static constexpr double logRootAPerDb = 2.30258509299404568402 / 80.0;

    Kind kind = Kind::None;
    bool analog = false;
    double cosW = 1.0, sinW = 0.0, q = 1.0;

    void prepare (const BandParams& settings, double fs) noexcept;

    // Targets of the gain-dependent sections of the main cascade.
    void design (std::vector<BiquadSection>& cascade, double gainDb) const noexcept;
};

// The cookbook peak normalised by a0 = 1 + alpha/A, as A / (A + alpha): one
// division; a1 equals b1. For double or StereoPair (one is 1 in every lane).
template <typename T>
void designPeakFromRootA (T sqrtA, T alpha, T minusTwoCos, T one, T& b0, T& b1, T& b2, T& a2) noexcept
{
    const T a = sqrtA * sqrtA, n = one / (a + alpha), an = a * n;
    b0 = (one + alpha * a) * an;
    b1 = minusTwoCos * an;
    b2 = (one - alpha * a) * an;
    a2 = (a - alpha) * n;
}
