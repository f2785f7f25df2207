#pragma once

#include "dsp/Band.h"

// Runs consecutive plain bands (Band::isPlain) in place over a stretch of
// samples, both channels side by side. The run is cut into pipeline stages,
// each one sample behind the one before it, so the stages of one step are
// independent; per section and sample the operations are those of
// Band::process (glide, then filter), and placements are routed as in the
// band chain.
void processPlainBands (Band* const* bands, int bandCount, double* left, double* right, int numSamples) noexcept;
