#include "dsp/Band.h"

// STUB: the band processor lands with the band chain.
void Band::prepare (double fs)
{
    sampleRate = fs;
    mainLeft.reserve (8);
    mainRight.reserve (8);
    detectorCascade.reserve (8);
    auditionLeft.reserve (8);
    auditionRight.reserve (8);
    sideChainFilter.reserve (2);
    saturator.prepare (fs);
}
void Band::setSettings (const Params& newSettings) noexcept { settings = newSettings; }
void Band::redesign (bool) noexcept {}
void Band::process (double&, double&) noexcept {}
void Band::processAudition (double& left, double& right, double gain) noexcept
{
    left *= gain;
    right *= gain;
}
void Band::reset() noexcept {}
