#pragma once

#include "dsp/Band.h"

// Consecutive dynamic Bells of the band chain, one per SIMD lane, each a few
// samples behind the one before it, and each band's sample split into phases
// that run on consecutive samples at once: one band's sample is a long chain
// of dependent operations, which then overlap. Redesigns are branch-free.

// True for a Stereo Bell of one section whose dynamics, of a range other
// than 0, hear its own input through its own filter, with saturation off,
// whose settings have had their first dynamic step: what the lanes
// reproduce exactly.
bool runsInDynamicBellPair (const Band& band) noexcept;

// The code a group runs on: four bands in 256-bit registers, or pairs in
// AVX's three-operand form or in SSE2's; all give the same samples.
enum class DynamicBellBuild
{
    sse2Pairs,
    avxPairs,
    avx2Quad
};

// The build processDynamicBells takes for a group of groupSize bands, the
// fastest InstructionSet allows; it asks once per call.
DynamicBellBuild dynamicBellBuild (int groupSize) noexcept;

// Band::processChunk of bands[0], then of bands[1] and so on, over the same
// numSamples (up to Band::maxChunk) samples in place; groupSize is 2 or 4,
// each band one that runs in a pair.
void processDynamicBells (Band* const* bands, int groupSize, double* left, double* right, int numSamples) noexcept;
