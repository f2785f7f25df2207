#include "dsp/BandSaturator.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

bool finiteState (const BiquadSection& s) noexcept
{
    return std::isfinite (s.s1) && std::isfinite (s.s2);
}

// tanh (x) as 1 - 2 / (1 + e^2x): one exponential instead of the library's
// expm1 and its wrapper; the absolute error stays at the double's rounding.
double fastTanh (double x) noexcept
{
    const double e = std::exp (2.0 * std::clamp (x, -20.0, 20.0));
    return 1.0 - 2.0 / (1.0 + e);
}

// One band-passed sample through the interpolator U, the curve and the
// decimator D: the second sample of each pair is the zero stuffed in. Each
// section takes both samples of the pair in turn, which is the same order of
// operations as running the pair's samples through the cascade one by one.
template <typename Shape>
double oversampledDifference (BandSaturator::Cascade4& up, BandSaturator::Cascade4& down, double b, Shape shape) noexcept
{
    double u1 = 2.0 * b, u2 = 0.0;
    for (auto& s : up)
    {
        u1 = s.process (u1);
        u2 = s.process (u2);
    }

    double y = shape (u1) - u1, discarded = shape (u2) - u2;
    for (auto& s : down)
    {
        y = s.process (y);
        discarded = s.process (discarded);
    }
    return y;
}
} // namespace

void BandSaturator::prepare (double fs) noexcept
{
    sampleRate = fs;
    glideFactor = std::exp (-1.0 / (0.01 * fs));

    designBandPassTargets();
    for (auto* s : { &bandPassLeft[0], &bandPassLeft[1], &bandPassRight[0], &bandPassRight[1] })
        s->snapToTarget();
    bandPassGliding = false;

    // 8th-order Butterworth at 0.45 fs, designed at the doubled rate.
    for (size_t i = 0; i < 4; ++i)
    {
        BiquadSection section;
        designLowPass (section, 2.0 * fs, 0.45 * fs, 1.0 / (2.0 * std::cos ((2.0 * static_cast<double> (i) + 1.0) * pi / 16.0)));
        section.snapToTarget();
        upLeft[i] = upRight[i] = downLeft[i] = downRight[i] = section;
    }
    reset();
}

void BandSaturator::setParameters (double freq, double q, double satDrive, double satMix, int satStyle, bool sat) noexcept
{
    const double newCentre = designFrequency (freq, sampleRate);
    const double newWidth = std::clamp (q, 0.1, 12.0);
    if (newCentre != centre || newWidth != width)
    {
        centre = newCentre;
        width = newWidth;
        designBandPassTargets();
        bandPassGliding = true;
    }

    drive = std::pow (10.0, std::clamp (satDrive, 0.0, 24.0) / 20.0);
    inverseDrive = 1.0 / drive;
    tubeBias = std::tanh (0.12 * drive);
    mix = std::clamp (satMix, 0.0, 1.0);
    style = static_cast<SaturationStyle> (std::clamp (satStyle, 0, 2));
    active = sat;
}

void BandSaturator::process (double& left, double& right) noexcept
{
    if (! active || mix <= 0.0)
        return;

    if (bandPassGliding)
        glideBandPass();

    switch (style)
    {
        case SaturationStyle::Tape: processStyle<SaturationStyle::Tape> (left, right); break;
        case SaturationStyle::Tube: processStyle<SaturationStyle::Tube> (left, right); break;
        case SaturationStyle::Fold: processStyle<SaturationStyle::Fold> (left, right); break;
    }
}

template <SaturationStyle curve>
void BandSaturator::processStyle (double& left, double& right) noexcept
{
    const double k = drive, invK = inverseDrive, bias = tubeBias;
    const auto shape = [k, invK, bias] (double v)
    {
        if constexpr (curve == SaturationStyle::Tube)
            return (fastTanh (0.12 * k + k * v) - bias) * invK;
        else if constexpr (curve == SaturationStyle::Fold)
            return std::sin (k * v) * invK;
        else
            return fastTanh (k * v) * invK;
    };

    const double bl = bandPassLeft[1].process (bandPassLeft[0].process (left));
    const double br = bandPassRight[1].process (bandPassRight[0].process (right));
    left += mix * oversampledDifference (upLeft, downLeft, bl, shape);
    right += mix * oversampledDifference (upRight, downRight, br, shape);
}

void BandSaturator::reset() noexcept
{
    for (auto* cascade : { &upLeft, &upRight, &downLeft, &downRight })
        for (auto& s : *cascade)
            s.clearState();
    for (auto* s : { &bandPassLeft[0], &bandPassLeft[1], &bandPassRight[0], &bandPassRight[1] })
        s->clearState();
}

bool BandSaturator::isFinite() const noexcept
{
    for (const auto* cascade : { &upLeft, &upRight, &downLeft, &downRight })
        for (const auto& s : *cascade)
            if (! finiteState (s))
                return false;
    return std::all_of (bandPassLeft.begin(), bandPassLeft.end(), finiteState)
           && std::all_of (bandPassRight.begin(), bandPassRight.end(), finiteState);
}

void BandSaturator::designBandPassTargets() noexcept
{
    for (auto* s : { &bandPassLeft[0], &bandPassLeft[1], &bandPassRight[0], &bandPassRight[1] })
        designBandPass (*s, sampleRate, centre, width);
}

void BandSaturator::glideBandPass() noexcept
{
    // The factor is applied in single precision, as in the band's main cascades.
    const auto g = static_cast<float> (glideFactor);
    bool settled = true;
    for (auto* s : { &bandPassLeft[0], &bandPassLeft[1], &bandPassRight[0], &bandPassRight[1] })
    {
        s->glide (g);
        settled = settled && s->isSettled();
    }
    bandPassGliding = ! settled;
}
