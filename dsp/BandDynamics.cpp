#include "dsp/BandDynamics.h"

// STUB: dynamics land with the dynamic EQ.
void BandDynamics::setParameters (double, double, DynamicMode mode, double) noexcept { autoMode = mode == DynamicMode::Auto; }
void BandDynamics::reset() noexcept { envelope = fastEnvelope = slowEnvelope = offset = 0.0; }
