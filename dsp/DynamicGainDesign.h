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

    Kind kind = Kind::None;
    bool analog = false;
    double cosW = 1.0, sinW = 0.0, q = 1.0;

    void prepare (const BandParams& settings, double fs) noexcept;

    // Targets of the gain-dependent sections of the main cascade.
    void design (std::vector<BiquadSection>& cascade, double gainDb) const noexcept;
};
