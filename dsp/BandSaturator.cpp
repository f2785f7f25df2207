#include "dsp/BandSaturator.h"

// STUB: saturation lands with the saturation stage.
void BandSaturator::prepare (double fs) noexcept { sampleRate = fs; }
void BandSaturator::setParameters (double, double, double, double, int, bool sat) noexcept { active = sat; }
void BandSaturator::process (double&, double&) noexcept {}
void BandSaturator::reset() noexcept {}
