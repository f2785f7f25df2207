#pragma once

#include "dsp/Band.h"

// Two consecutive dynamic Bells of the band chain, one per lane of a pair,
// the second a few samples behind the first, and each band's sample split
// into phases that run on consecutive samples at once: one band's sample is
// a long chain of dependent operations, which then overlap. Redesigns are
// branch-free.

// True for a Stereo Bell of one section whose dynamics, of a range other
// than 0, hear its own input through its own filter, with saturation off,
// whose settings have had their first dynamic step: what the pair
// reproduces exactly.
bool runsInDynamicBellPair (const Band& band) noexcept;

// The fastest build this processor runs, or the SSE2 baseline; both give
// the same samples.
enum class PairBuild
{
    fastest,
    baseline
};

// Band::processChunk of first, then of second, over the same numSamples
// (up to Band::maxChunk) samples in place; both must run in a pair.
void processDynamicBellPair (Band& first, Band& second, double* left, double* right, int numSamples,
                             PairBuild build = PairBuild::fastest) noexcept;
