// The dynamic step that opens Band::process, and the detector's side-chain filter.
#include "dsp/Band.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

void Band::designSideChainFilter() noexcept
{
    if (! settings.scFilter)
    {
        sideChainFilter.clear();
        return;
    }

    // The low-pass stays above the high-pass even when "scfhi" is set below "scflo".
    const double top = 0.49 * sampleRate;
    // The upper cap is applied last in both lines, so neither cutoff passes 0.49 of the sample
    // rate. At 48 kHz top is 23520; scLow 5000 with scHigh 1000 gives low 5000 and high 5001.
    const double low = std::min (std::max (settings.scLow, 20.0), top);
    const double high = std::min (std::max (settings.scHigh, low + 1.0), top);

    sideChainFilter.resize (2);
    designHighPass (sideChainFilter[0], sampleRate, low, 0.707);
    designLowPass (sideChainFilter[1], sampleRate, high, 0.707);
    // The detector loops call process on these sections without gliding them, so new coefficients
    // have to be in force at once.
    for (auto& s : sideChainFilter)
        s.snapToTarget();
}

void Band::dynamicStep (double left, double right) noexcept
{
    auto& d = dynamics;
    d.refresh (settings.dynThresh, design, sampleRate);

    // With dynamics off the target stays 0 and stepOffset below still runs, so an offset left from
    // before is still stepped.
    double target = 0.0;
    if (settings.dynMode != DynamicMode::Off)
    {
        // An external detector without a side-chain bus hears silence.
        double x = settings.dynExtSc ? (d.externalActive ? d.externalSample : 0.0) : (left + right) * 0.5;
        for (auto& s : settings.scFilter ? sideChainFilter : detectorCascade)
            x = s.process (x);
        target = d.follow (std::abs (x), settings.dynRange);
    }

    // The gain passed on is the total, not the change: a design gain of 3 dB with an offset of -2
    // dB redesigns the cascade at 1 dB.
    if (const auto redesign = d.stepOffset (target); redesign != BandDynamics::Redesign::none)
        applyDynamicGain (d.gainDesign, design.gain + d.offset, redesign);
}

// Designs the left cascade only, then hands its coefficients to the right one, index by index up
// to the shorter length. processChunk calls this between segments, so samples before a redesign
// have already run through the old coefficients.
void Band::applyDynamicGain (const DynamicGainDesign& gainDesign, double gainDb, BandDynamics::Redesign redesign) noexcept
{
    if (redesign == BandDynamics::Redesign::full)
    {
        const double f = designFrequency (design.freq, sampleRate), q = effectiveQ (design);
        for (size_t k = 0; k < mainLeft.size(); ++k)
            designBandSection (mainLeft[k], design, sampleRate, static_cast<int> (k), f, q, gainDb);
    }
    else
        gainDesign.design (mainLeft, gainDb);
    const size_t n = std::min (mainLeft.size(), mainRight.size());
    for (size_t k = 0; k < n; ++k)
        mainRight[k].copyCoefficientsFrom (mainLeft[k]);
}
