#pragma once

#include "dsp/Band.h"

// Runs consecutive plain bands (Band::isPlain) in place over a stretch of
// samples. Band b of the run works one sample behind band b - 1, so within
// one step the bands' recursions are independent and overlap in the
// pipeline; per band and sample the operations are those of Band::process.
void processPlainBands (Band* const* bands, int bandCount, double* left, double* right, int numSamples) noexcept;
