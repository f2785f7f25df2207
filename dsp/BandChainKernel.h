#pragma once

#include "dsp/Band.h"

// The instruction sets the kernel has code for: SSE2 is the x86-64 baseline,
// AVX runs two pipeline stages in one register, with the same operations in
// the same order (no fused multiply-add), so both give the same bits.
enum class KernelPath
{
    sse2,
    avx
};

// The fastest path InstructionSet allows now; callers ask once, when they
// are made, and keep it.
KernelPath fastestKernelPath() noexcept;

// Runs consecutive plain bands (Band::isPlain) in place over a stretch of
// samples, both channels side by side. The run is cut into pipeline stages,
// each one sample behind the one before it, so the stages of one step are
// independent; per section and sample the operations are those of
// Band::process (glide, then filter), and placements are routed as in the
// band chain.
void processPlainBands (Band* const* bands, int bandCount, double* left, double* right, int numSamples, KernelPath path) noexcept;
