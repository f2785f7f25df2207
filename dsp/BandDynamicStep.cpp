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
    const double low = std::min (std::max (settings.scLow, 20.0), top);
    const double high = std::min (std::max (settings.scHigh, low + 1.0), top);

    sideChainFilter.resize (2);
    designHighPass (sideChainFilter[0], sampleRate, low, 0.707);
    designLowPass (sideChainFilter[1], sampleRate, high, 0.707);
    for (auto& s : sideChainFilter)
        s.snapToTarget();
}

void Band::dynamicStep (double left, double right) noexcept
{
    auto& d = dynamics;
    if (d.stale)
    {
        d.setThreshold (settings.dynThresh);
        d.gainDesign.prepare (design, sampleRate);
        d.stale = false;
    }

    double target = 0.0;
    if (settings.dynMode != DynamicMode::Off)
    {
        // An external detector without a side-chain bus hears silence.
        double x = settings.dynExtSc ? (d.externalActive ? d.externalSample : 0.0) : (left + right) * 0.5;
        for (auto& s : settings.scFilter ? sideChainFilter : detectorCascade)
            x = s.process (x);
        target = d.follow (std::abs (x), settings.dynRange);
    }

    d.offset = 0.02 * target + 0.98 * d.offset;

    if (d.gainDesign.kind == DynamicGainDesign::Kind::None)
        return;
    if (d.appliedOffset.has_value() && std::abs (d.offset - *d.appliedOffset) <= 0.005)
        return;

    // After a settings change the full design runs, so a band whose offset is
    // 0 gets exactly its static coefficients; later steps only move the gain.
    const double gainDb = design.gain + d.offset;
    if (d.appliedOffset.has_value())
        d.gainDesign.design (mainLeft, gainDb);
    else
    {
        const double f = designFrequency (design.freq, sampleRate), q = effectiveQ (design);
        for (size_t k = 0; k < mainLeft.size(); ++k)
            designBandSection (mainLeft[k], design, sampleRate, static_cast<int> (k), f, q, gainDb);
    }
    d.appliedOffset = d.offset;
    const size_t n = std::min (mainLeft.size(), mainRight.size());
    for (size_t k = 0; k < n; ++k)
        mainRight[k].copyCoefficientsFrom (mainLeft[k]);
}
