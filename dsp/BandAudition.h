#pragma once

#include "dsp/Band.h"

#include <vector>

// Band solo: crossfades the equalised block linearly over 10 ms to what the
// soloed band acts on (its audition cascade fed with the dry input).
struct BandAudition
{
    int auditionBand = -1;
    double auditionMix = 0.0;
    double auditionStep = 0.0;

    void prepare (double fs) noexcept;

    // soloBand: the requested band, anything outside 0..23 meaning none.
    void process (std::vector<Band>& bands, int soloBand, const float* dryLeft, const float* dryRight, float* left, float* right,
                  int numSamples) noexcept;
};
