// Band::process over a chunk, pass by pass: the detector, the dynamics and
// the main cascades each keep their own state, so running them one after
// the other over the chunk gives the samples of the per-sample order.
#include "dsp/Band.h"
#include "dsp/SectionStep.h"
#include "dsp/StereoPair.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace
{
// A redesign the dynamic offset asks for before the filter runs at sample.
struct Redesign
{
    int sample;
    double gainDb;
    BandDynamics::Redesign kind;
};

// One sample of a section, gliding first while it has not arrived, as in
// the band's per-sample cascade.
inline double glideAndProcess (BiquadSection& s, double x, float glide) noexcept
{
    if (! s.isSettled())
        s.glide (glide);
    return s.process (x);
}

// Section l over xl and r over xr from sample a to b. While either glides,
// sample by sample; once both have arrived their coefficients are fixed,
// so both channels run side by side with the state in registers.
void runSectionPair (BiquadSection& l, BiquadSection& r, double* xl, double* xr, int a, int b, float glide) noexcept
{
    // Local copies: the samples written cannot then alias the sections.
    BiquadSection cl = l, cr = r;
    int j = a;
    for (; j < b && ! (cl.isSettled() && cr.isSettled()); ++j)
    {
        xl[j] = glideAndProcess (cl, xl[j], glide);
        xr[j] = glideAndProcess (cr, xr[j], glide);
    }
    l = cl;
    r = cr;
    if (j >= b)
        return;

    const auto b0 = StereoPair::of (l.b0, r.b0), b1 = StereoPair::of (l.b1, r.b1), b2 = StereoPair::of (l.b2, r.b2);
    const auto a1 = StereoPair::of (l.a1, r.a1), a2 = StereoPair::of (l.a2, r.a2);
    auto s1 = StereoPair::of (l.s1, r.s1), s2 = StereoPair::of (l.s2, r.s2);
    for (; j < b; ++j)
    {
        const StereoPair y = sectionStep (StereoPair::of (xl[j], xr[j]), b0, b1, b2, a1, a2, s1, s2);
        xl[j] = y.left();
        xr[j] = y.right();
    }
    l.s1 = s1.left();
    l.s2 = s2.left();
    r.s1 = s1.right();
    r.s2 = s2.right();
}

void runSection (BiquadSection& s, double* x, int a, int b, float glide) noexcept
{
    BiquadSection c = s;
    for (int j = a; j < b; ++j)
        x[j] = glideAndProcess (c, x[j], glide);
    s = c;
}
} // namespace

void Band::processChunk (double* left, double* right, const double* external, int numSamples) noexcept
{
    assert (numSamples <= maxChunk);
    const int n = std::min (numSamples, maxChunk);
    // Worked on in local copies, which the samples cannot alias.
    BandDynamics d = dynamics;
    d.refresh (settings.dynThresh, design, sampleRate);

    // The detector and the offset, noting where the main cascade is redesigned.
    std::array<Redesign, maxChunk> redesigns;
    int numRedesigns = 0;
    const bool detecting = settings.dynMode != DynamicMode::Off;
    const bool extSc = settings.dynExtSc;
    auto& detectorSections = settings.scFilter ? sideChainFilter : detectorCascade;
    assert (detectorSections.size() <= maxSections);
    const size_t detectorSize = std::min (detectorSections.size(), maxSections);
    std::array<BiquadSection, maxSections> detector;
    std::copy_n (detectorSections.begin(), detectorSize, detector.begin());
    const double range = settings.dynRange, staticGain = design.gain;
    for (int j = 0; j < n; ++j)
    {
        double target = 0.0;
        if (detecting)
        {
            double x = extSc ? (external != nullptr ? external[j] : 0.0) : (left[j] + right[j]) * 0.5;
            for (size_t k = 0; k < detectorSize; ++k)
                x = detector[k].process (x);
            target = d.follow (std::abs (x), range);
        }
        if (const auto redesign = d.stepOffset (target); redesign != BandDynamics::Redesign::none)
            redesigns[static_cast<size_t> (numRedesigns++)] = { j, staticGain + d.offset, redesign };
    }
    d.externalActive = extSc;
    d.externalSample = extSc && external != nullptr && n > 0 ? external[n - 1] : 0.0;
    std::copy_n (detector.begin(), detectorSize, detectorSections.begin());

    // The main cascades segment by segment between redesigns; within a
    // segment section after section, as each section's state is its own.
    const auto glide = static_cast<float> (glideFactor);
    const size_t pairs = std::min (mainLeft.size(), mainRight.size());
    const auto runSegment = [&] (int a, int b)
    {
        if (a >= b)
            return;
        for (size_t k = 0; k < pairs; ++k)
            runSectionPair (mainLeft[k], mainRight[k], left, right, a, b, glide);
        for (size_t k = pairs; k < mainLeft.size(); ++k)
            runSection (mainLeft[k], left, a, b, glide);
        for (size_t k = pairs; k < mainRight.size(); ++k)
            runSection (mainRight[k], right, a, b, glide);
    };

    int start = 0;
    for (int i = 0; i < numRedesigns; ++i)
    {
        const auto& r = redesigns[static_cast<size_t> (i)];
        runSegment (start, r.sample);
        start = r.sample;
        applyDynamicGain (d.gainDesign, r.gainDb, r.kind);
    }
    runSegment (start, n);
    dynamics = d;

    saturator.processChunk (left, right, n);
}
