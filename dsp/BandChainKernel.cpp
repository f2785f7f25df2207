#include "dsp/BandChainKernel.h"

#include "dsp/StereoPair.h"

#include <array>

namespace
{
// A main section of both channels, left in lane 0 and right in lane 1.
struct PackedSection
{
    StereoPair b0, b1, b2, a1, a2, s1, s2;
};

struct RunBand
{
    Band* band;
    PackedSection* sections;
    int numSections;
    Placement placement;
    bool gliding;
};

void loadCoefficients (PackedSection& p, const BiquadSection& l, const BiquadSection& r) noexcept
{
    p.b0 = StereoPair::of (l.b0, r.b0);
    p.b1 = StereoPair::of (l.b1, r.b1);
    p.b2 = StereoPair::of (l.b2, r.b2);
    p.a1 = StereoPair::of (l.a1, r.a1);
    p.a2 = StereoPair::of (l.a2, r.a2);
}

// One glide step on the band's own sections; true while any is still moving.
bool glideStep (RunBand& rb) noexcept
{
    const auto glide = static_cast<float> (rb.band->glideFactor);
    bool moving = false;
    for (int k = 0; k < rb.numSections; ++k)
    {
        auto& l = rb.band->mainLeft[static_cast<size_t> (k)];
        auto& r = rb.band->mainRight[static_cast<size_t> (k)];
        if (! l.isSettled())
            l.glide (glide);
        if (! r.isSettled())
            r.glide (glide);
        moving = moving || ! l.isSettled() || ! r.isSettled();
        loadCoefficients (rb.sections[k], l, r);
    }
    return moving;
}

StereoPair processBand (RunBand& rb, StereoPair x) noexcept
{
    const StereoPair half = StereoPair::both (0.5);
    const StereoPair mid = (x + x.swapped()) * half;  // (M, M)
    const StereoPair side = (x - x.swapped()) * half; // (S, -S)

    StereoPair in;
    switch (rb.placement)
    {
        case Placement::Left: in = x.leftOnly(); break;
        case Placement::Right: in = x.rightOnly(); break;
        case Placement::Mid: in = mid.leftOnly(); break;
        case Placement::Side: in = side.leftOnly(); break;
        case Placement::Stereo:
        default: in = x; break;
    }

    if (rb.gliding)
        rb.gliding = glideStep (rb);

    for (int k = 0; k < rb.numSections; ++k)
    {
        auto& s = rb.sections[k];
        const StereoPair y = s.b0 * in + s.s1;
        s.s1 = s.b1 * in - s.a1 * y + s.s2;
        s.s2 = s.b2 * in - s.a2 * y;
        in = y;
    }

    switch (rb.placement)
    {
        case Placement::Left: return in.withRightOf (x);
        case Placement::Right: return x.withRightOf (in);
        case Placement::Mid: return in.leftBoth() + side;
        case Placement::Side: return mid + in.leftBoth() * StereoPair::of (1.0, -1.0);
        case Placement::Stereo:
        default: return in;
    }
}

// One step of the staggered run: band b takes sample t - b.
template <bool edges>
void step (RunBand* run, StereoPair* pending, int bandCount, int t, int numSamples) noexcept
{
    for (int b = bandCount - 1; b >= 0; --b)
    {
        if (edges && static_cast<unsigned> (t - b) >= static_cast<unsigned> (numSamples))
            continue;
        pending[b + 1] = processBand (run[b], pending[b]);
    }
}
} // namespace

void processPlainBands (Band* const* bands, int bandCount, double* left, double* right, int numSamples) noexcept
{
    if (bandCount <= 0 || bandCount > numBands || numSamples <= 0)
        return;

    std::array<PackedSection, numBands * Band::maxSections> sections;
    std::array<RunBand, numBands> run;
    std::array<StereoPair, numBands + 1> pending {};

    int used = 0;
    for (int b = 0; b < bandCount; ++b)
    {
        auto& band = *bands[b];
        auto& rb = run[static_cast<size_t> (b)];
        rb = { &band, sections.data() + used, static_cast<int> (band.mainLeft.size()), band.settings.placement, false };
        for (int k = 0; k < rb.numSections; ++k)
        {
            const auto& l = band.mainLeft[static_cast<size_t> (k)];
            const auto& r = band.mainRight[static_cast<size_t> (k)];
            loadCoefficients (rb.sections[k], l, r);
            rb.sections[k].s1 = StereoPair::of (l.s1, r.s1);
            rb.sections[k].s2 = StereoPair::of (l.s2, r.s2);
            rb.gliding = rb.gliding || ! l.isSettled() || ! r.isSettled();
        }
        used += rb.numSections;
    }

    const int latency = bandCount - 1;
    const int steps = numSamples + latency;
    for (int t = 0; t < steps; ++t)
    {
        if (t < numSamples)
            pending[0] = StereoPair::of (left[t], right[t]);

        if (t >= latency && t < numSamples)
            step<false> (run.data(), pending.data(), bandCount, t, numSamples);
        else
            step<true> (run.data(), pending.data(), bandCount, t, numSamples);

        if (t >= latency)
        {
            left[t - latency] = pending[static_cast<size_t> (bandCount)].left();
            right[t - latency] = pending[static_cast<size_t> (bandCount)].right();
        }
    }

    for (int b = 0; b < bandCount; ++b)
    {
        const auto& rb = run[static_cast<size_t> (b)];
        for (int k = 0; k < rb.numSections; ++k)
        {
            auto& l = rb.band->mainLeft[static_cast<size_t> (k)];
            auto& r = rb.band->mainRight[static_cast<size_t> (k)];
            l.s1 = rb.sections[k].s1.left();
            l.s2 = rb.sections[k].s2.left();
            r.s1 = rb.sections[k].s1.right();
            r.s2 = rb.sections[k].s2.right();
        }
    }
}
