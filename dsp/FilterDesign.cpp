#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
void setTargets (BiquadSection& s, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    s.tb0 = b0 / a0;
    s.tb1 = b1 / a0;
    s.tb2 = b2 / a0;
    s.ta1 = a1 / a0;
    s.ta2 = a2 / a0;
}
} // namespace

void designAllPass (BiquadSection& s, double fs, double f, double q) noexcept
{
    const double w = 2.0 * M_PI * f / fs, c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    setTargets (s, 1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// STUB: the remaining designs land with the band chain.
void designPeak (BiquadSection&, double, double, double, double) noexcept {}
void designLowShelf (BiquadSection&, double, double, double, double) noexcept {}
void designHighShelf (BiquadSection&, double, double, double, double) noexcept {}
void designLowPass (BiquadSection&, double, double, double) noexcept {}
void designHighPass (BiquadSection&, double, double, double) noexcept {}
void designNotch (BiquadSection&, double, double, double) noexcept {}
void designBandPass (BiquadSection&, double, double, double) noexcept {}
void designFirstOrderCut (BiquadSection&, double, double, bool) noexcept {}
double butterworthQ (int, int) noexcept { return 0.7071067811865476; }
void designFractionalSlopeStage (BiquadSection&, double, double, double, int, bool) noexcept {}
void designBrickwallStage (BiquadSection&, double, double, int, bool) noexcept {}
int cutOrder (int) noexcept { return 0; }
int sectionCount (const BandParams&) noexcept { return 1; }
double effectiveQ (const BandParams& p) noexcept { return p.q; }
double designFrequency (double freq, double fs) noexcept { return std::clamp (freq, 10.0, 0.49 * fs); }
void designBandSection (BiquadSection&, const BandParams&, double, int, double, double, double) noexcept {}
int auditionSectionCount (const BandParams&) noexcept { return 0; }
void designAuditionSection (BiquadSection&, const BandParams&, double, int, double, double) noexcept {}
double magnitudeAt (const BiquadSection&, double, double) noexcept { return 1.0; }
