#include "dsp/BandAudition.h"

// STUB: band solo lands with the band chain.
void BandAudition::prepare (double fs) noexcept
{
    auditionBand = -1;
    auditionMix = 0.0;
    auditionStep = 1.0 / (0.01 * fs);
}
void BandAudition::process (std::vector<Band>&, int, const float*, const float*, float*, float*, int) noexcept {}
