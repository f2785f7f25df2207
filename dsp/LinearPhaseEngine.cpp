#include "dsp/LinearPhaseEngine.h"

int latencyForMode (int mode) noexcept { return mode == 2 ? LinearPhaseEngine::latencySamples : 0; }

// STUB: the FIR engine lands with the phase modes.
LinearPhaseEngine::LinearPhaseEngine() = default;
void LinearPhaseEngine::prepare (double fs)
{
    sampleRate = fs;
    dirty = true;
    reset();
}
void LinearPhaseEngine::reset() noexcept { position = 0; }
void LinearPhaseEngine::process (const std::vector<BandParams>&, float*, float*, int) noexcept {}
void LinearPhaseEngine::updateKernel() noexcept {}
void LinearPhaseEngine::convolveBlock (const float*, float*, float*) noexcept {}
