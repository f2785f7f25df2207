#include "dsp/BandSaturator.h"

#include "dsp/FilterDesign.h"
#include "dsp/StereoPair.h"
#include "dsp/StereoTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

bool finiteState (const BiquadSection& s) noexcept { return std::isfinite (s.s1) && std::isfinite (s.s2); }

// One section run on both channels at once. The channels' sections always
// hold the same coefficients (designed and glided together), so the left
// one's serve both; the arithmetic is BiquadSection::process lane by lane.
struct StereoSection
{
    BiquadSection& left;
    BiquadSection& right;
    StereoPair s1 = StereoPair::of (left.s1, right.s1), s2 = StereoPair::of (left.s2, right.s2);

    StereoPair process (StereoPair x) noexcept
    {
        const auto y = StereoPair::both (left.b0) * x + s1;
        s1 = StereoPair::both (left.b1) * x - StereoPair::both (left.a1) * y + s2;
        s2 = StereoPair::both (left.b2) * x - StereoPair::both (left.a2) * y;
        return y;
    }

    void store() noexcept
    {
        left.s1 = s1.left();
        right.s1 = s1.right();
        left.s2 = s2.left();
        right.s2 = s2.right();
    }
};

// The band-passed pair b through the interpolators, the curve and the
// decimators: the second sample of each oversampled pair is the zero
// stuffed in. Each section takes both samples in turn, the same order of
// operations as running them through the cascade one after the other.
template <typename Shape>
StereoPair oversampledDifference (BandSaturator& s, StereoPair b, Shape shape) noexcept
{
    const auto difference = [shape] (StereoPair u) { return shape (u) - u; };

    auto u1 = StereoPair::both (2.0) * b, u2 = StereoPair::both (0.0);
    for (size_t i = 0; i < 4; ++i)
    {
        StereoSection section { s.upLeft[i], s.upRight[i] };
        u1 = section.process (u1);
        u2 = section.process (u2);
        section.store();
    }

    auto y = difference (u1), discarded = difference (u2);
    for (size_t i = 0; i < 4; ++i)
    {
        StereoSection section { s.downLeft[i], s.downRight[i] };
        y = section.process (y);
        discarded = section.process (discarded);
        section.store();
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
    const bool moved = newCentre != centre || newWidth != width;
    if (moved)
    {
        centre = newCentre;
        width = newWidth;
        bandPassGliding = true;
    }
    // The band-pass runs only while saturation is on, so its targets are
    // designed then: on a move, or when it is switched on after moves made
    // while it was off (the design is pure, so designing again is harmless).
    if (sat && (moved || ! active))
        designBandPassTargets();

    // Only the curve uses the drive, and it runs only while saturation is on.
    if (sat)
    {
        drive = std::pow (10.0, std::clamp (satDrive, 0.0, 24.0) / 20.0);
        inverseDrive = 1.0 / drive;
        tubeBias = std::tanh (0.12 * drive);
    }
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
    const auto k = StereoPair::both (drive), invK = StereoPair::both (inverseDrive);
    const auto offset = StereoPair::both (0.12 * drive), bias = StereoPair::both (tubeBias);
    const auto shape = [=] (StereoPair v)
    {
        if constexpr (curve == SaturationStyle::Tube)
            return (stereoTanh (offset + k * v) - bias) * invK;
        else if constexpr (curve == SaturationStyle::Fold)
        {
            const auto kv = k * v;
            return StereoPair::of (std::sin (kv.left()), std::sin (kv.right())) * invK;
        }
        else
            return stereoTanh (k * v) * invK;
    };

    auto b = StereoPair::of (left, right);
    for (size_t i = 0; i < 2; ++i)
    {
        StereoSection section { bandPassLeft[i], bandPassRight[i] };
        b = section.process (b);
        section.store();
    }
    const auto y = oversampledDifference (*this, b, shape);
    left += mix * y.left();
    right += mix * y.right();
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
