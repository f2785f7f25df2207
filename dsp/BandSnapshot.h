#pragma once

#include "dsp/BandParams.h"

#include <array>

// What the editor reads of one band: its settings, sample rate and the
// target coefficients of its left main cascade, published once per block.
struct BandSnapshot
{
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    BandParams settings;
    double sampleRate = 48000.0;
    int numSections = 0;
    std::array<Coefficients, 8> sections {};
};
