#include "dsp/BandSaturator.h"

#include "dsp/DoubleQuad.h"
#include "dsp/FastMath.h"
#include "dsp/FilterDesign.h"
#include "dsp/InstructionSet.h"
#include "dsp/SectionStep.h"
#include "dsp/StereoPair.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

bool finiteState (const BiquadSection& s) noexcept { return s.hasSoundState(); }

// One section run on both channels at once. The channels' sections always
// hold the same coefficients (designed and glided together), so the left
// one's serve both; the arithmetic is BiquadSection::process lane by lane.
struct StereoSection
{
    BiquadSection& left;
    BiquadSection& right;
    StereoPair b0 = StereoPair::both (left.b0), b1 = StereoPair::both (left.b1), b2 = StereoPair::both (left.b2);
    StereoPair a1 = StereoPair::both (left.a1), a2 = StereoPair::both (left.a2);
    StereoPair s1 = StereoPair::of (left.s1, right.s1), s2 = StereoPair::of (left.s2, right.s2);

    StereoPair process (StereoPair x) noexcept { return sectionStep (x, b0, b1, b2, a1, a2, s1, s2); }

    void store() noexcept
    {
        left.s1 = s1.left();
        right.s1 = s1.right();
        left.s2 = s2.left();
        right.s2 = s2.right();
    }
};

// The four sections of a resampling cascade, each taking the two samples of
// an oversampled pair in turn: the order of operations of running them
// through the cascade one after the other.
struct StereoCascade
{
    std::array<StereoSection, 4> sections;

    StereoCascade (BandSaturator::Cascade4& left, BandSaturator::Cascade4& right) noexcept :
        sections { { { left[0], right[0] }, { left[1], right[1] }, { left[2], right[2] }, { left[3], right[3] } } }
    {
    }

    void process (StereoPair& first, StereoPair& second) noexcept
    {
        for (auto& section : sections)
        {
            first = section.process (first);
            second = section.process (second);
        }
    }

    void store() noexcept
    {
        for (auto& section : sections)
            section.store();
    }
};

StereoPair tanhOf (StereoPair x) noexcept { return FastMath::tanh (x); }
#if QUORVEL_HAS_DOUBLE_QUAD
QUORVEL_AVX2 DoubleQuad tanhOf (DoubleQuad x) noexcept { return FastMath::tanh (x); }
#endif

// The curve of each style as shape(v) - v, the distortion products alone,
// on the lanes of V.
template <SaturationStyle curve, typename V>
struct Difference
{
    V k, invK, offset, bias;

    Difference (double drive, double inverseDrive, double tubeBias) noexcept :
        k (V::both (drive)),
        invK (V::both (inverseDrive)),
        offset (V::both (0.12 * drive)),
        bias (V::both (tubeBias))
    {
    }

    V operator() (V u) const noexcept
    {
        if constexpr (curve == SaturationStyle::Tube)
            return (tanhOf (offset + k * u) - bias) * invK - u;
        else if constexpr (curve == SaturationStyle::Fold)
        {
            const auto ku = k * u;
            return V::of (std::sin (ku.left()), std::sin (ku.right())) * invK - u;
        }
        else
            return tanhOf (k * u) * invK - u;
    }
};

#if QUORVEL_HAS_DOUBLE_QUAD
// differences four by four, both samples of a pair at once.
template <SaturationStyle curve>
[[gnu::target ("avx2"), gnu::flatten]] void differencesAvx2 (double* x, size_t count, double drive, double inverseDrive,
                                                             double tubeBias) noexcept
{
    const Difference<curve, DoubleQuad> difference { drive, inverseDrive, tubeBias };
    for (size_t i = 0; i < count; i += 4)
        difference (DoubleQuad::load (x + i)).store (x + i);
}
#endif

// The products of count values (a multiple of four) in place.
template <SaturationStyle curve>
void differences (double* x, size_t count, double drive, double inverseDrive, double tubeBias, [[maybe_unused]] bool fourWide) noexcept
{
#if QUORVEL_HAS_DOUBLE_QUAD
    // Fold's sine is the library's, lane by lane, so it gains nothing wider.
    if constexpr (curve != SaturationStyle::Fold)
        if (fourWide)
            return differencesAvx2<curve> (x, count, drive, inverseDrive, tubeBias);
#endif
    const Difference<curve, StereoPair> difference { drive, inverseDrive, tubeBias };
    for (size_t i = 0; i < count; i += 2)
        difference (StereoPair::load (x + i)).store (x + i);
}
} // namespace

void BandSaturator::prepare (double fs) noexcept
{
    sampleRate = fs;
#if QUORVEL_HAS_DOUBLE_QUAD
    fourWideCurve = InstructionSet::allows (InstructionSet::Level::avx2);
#endif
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

void BandSaturator::process (double& left, double& right) noexcept { processChunk (&left, &right, 1); }

void BandSaturator::processChunk (double* left, double* right, int numSamples) noexcept
{
    if (! active || mix <= 0.0)
        return;

    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const int n = std::min (maxChunk, numSamples - start);
        switch (style)
        {
            case SaturationStyle::Tape: processStyle<SaturationStyle::Tape> (left + start, right + start, n); break;
            case SaturationStyle::Tube: processStyle<SaturationStyle::Tube> (left + start, right + start, n); break;
            case SaturationStyle::Fold: processStyle<SaturationStyle::Fold> (left + start, right + start, n); break;
        }
    }
}

// Pass after pass over the chunk: each filter keeps its own state, so
// running them one after the other gives the samples of the per-sample
// order, and the samples of a pass no longer wait for one another.
template <SaturationStyle curve>
void BandSaturator::processStyle (double* left, double* right, int n) noexcept
{
    // Sample j's oversampled pair at 4j: the two channels' interpolated
    // values, then the stuffed zero's; later their products.
    std::array<double, 4 * maxChunk> pairs;
    const auto at = [&pairs] (int j) { return pairs.data() + 4 * static_cast<size_t> (j); };

    // The band-pass and the interpolator, zero-stuffing by two with gain 2.
    StereoCascade up { upLeft, upRight };
    const auto interpolate = [&] (StereoSection& a, StereoSection& b, int j)
    {
        auto u1 = StereoPair::both (2.0) * b.process (a.process (StereoPair::of (left[j], right[j])));
        auto u2 = StereoPair::both (0.0);
        up.process (u1, u2);
        u1.store (at (j));
        u2.store (at (j) + 2);
    };
    int j = 0;
    for (; j < n && bandPassGliding; ++j)
    {
        glideBandPass();
        StereoSection a { bandPassLeft[0], bandPassRight[0] }, b { bandPassLeft[1], bandPassRight[1] };
        interpolate (a, b, j);
        a.store();
        b.store();
    }
    if (j < n)
    {
        StereoSection a { bandPassLeft[0], bandPassRight[0] }, b { bandPassLeft[1], bandPassRight[1] };
        for (; j < n; ++j)
            interpolate (a, b, j);
        a.store();
        b.store();
    }
    up.store();

    differences<curve> (pairs.data(), 4 * static_cast<size_t> (n), drive, inverseDrive, tubeBias, fourWideCurve);

    // The decimator's output for the second of each pair is dropped.
    StereoCascade down { downLeft, downRight };
    const auto m = StereoPair::both (mix);
    for (int i = 0; i < n; ++i)
    {
        auto y = StereoPair::load (at (i)), discarded = StereoPair::load (at (i) + 2);
        down.process (y, discarded);
        const auto out = StereoPair::of (left[i], right[i]) + m * y;
        left[i] = out.left();
        right[i] = out.right();
    }
    down.store();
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
