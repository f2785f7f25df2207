#include "dsp/DynamicBellPair.h"

#include "dsp/PairMath.h"
#include "dsp/StereoPair.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace
{
using P = StereoPair;

// Everything a sample of the two bands reads or writes, lane 0 the second
// band and lane 1 the first. A Manual lane takes its attack and release as
// the Auto mode's coefficients, which then picks them alone; its auxiliary
// envelopes run on but are not kept.
struct Lanes
{
    P db0, db1, db2, da1, da2, ds1, ds2;
    P attack, release, steadyRelease, slow;
    P fastEnvelope, slowEnvelope, envelope;
    P kneeLow, kneeHigh, kneeScale, kneeBias, range;
    P offset, applied;
    P staticGain, alpha, minusTwoCos;
    P b0, b1, b2, a1, a2, tb0, tb1, tb2, ta1, ta2;
    P s1l, s2l, s1r, s2r;
    P glide;
};

bool sameCoefficients (const BiquadSection& a, const BiquadSection& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2 && a.tb0 == b.tb0 && a.tb1 == b.tb1
           && a.tb2 == b.tb2 && a.ta1 == b.ta1 && a.ta2 == b.ta2;
}

Lanes load (const Band& second, const Band& first) noexcept
{
    const auto pick = [&] (auto get) { return P::of (get (second), get (first)); };
    const auto& ds = second.detectorCascade[0];
    const auto& df = first.detectorCascade[0];
    const auto& ms = second.mainLeft[0];
    const auto& mf = first.mainLeft[0];

    Lanes s;
    s.db0 = P::of (ds.b0, df.b0);
    s.db1 = P::of (ds.b1, df.b1);
    s.db2 = P::of (ds.b2, df.b2);
    s.da1 = P::of (ds.a1, df.a1);
    s.da2 = P::of (ds.a2, df.a2);
    s.ds1 = P::of (ds.s1, df.s1);
    s.ds2 = P::of (ds.s2, df.s2);
    s.attack = pick ([] (const Band& b) { return b.dynamics.autoMode ? b.dynamics.fastAttackCoef : b.dynamics.attackCoef; });
    s.release = pick ([] (const Band& b) { return b.dynamics.autoMode ? b.dynamics.fastReleaseCoef : b.dynamics.releaseCoef; });
    s.steadyRelease = pick ([] (const Band& b) { return b.dynamics.autoMode ? b.dynamics.steadyReleaseCoef : b.dynamics.releaseCoef; });
    s.slow = pick ([] (const Band& b) { return b.dynamics.slowCoef; });
    s.fastEnvelope = pick ([] (const Band& b) { return b.dynamics.fastEnvelope; });
    s.slowEnvelope = pick ([] (const Band& b) { return b.dynamics.slowEnvelope; });
    s.envelope = pick ([] (const Band& b) { return b.dynamics.envelope; });
    s.kneeLow = pick ([] (const Band& b) { return b.dynamics.kneeLow; });
    s.kneeHigh = pick ([] (const Band& b) { return b.dynamics.kneeHigh; });
    s.kneeScale = pick ([] (const Band& b) { return b.dynamics.kneeScale; });
    s.kneeBias = pick ([] (const Band& b) { return b.dynamics.kneeBias; });
    s.range = pick ([] (const Band& b) { return b.settings.dynRange; });
    s.offset = pick ([] (const Band& b) { return b.dynamics.offset; });
    s.applied = pick ([] (const Band& b) { return *b.dynamics.appliedOffset; });
    s.staticGain = pick ([] (const Band& b) { return b.settings.gain; });
    // As DynamicGainDesign::design computes them for a Bell.
    s.alpha = pick ([] (const Band& b) { return b.dynamics.gainDesign.sinW / (2.0 * b.dynamics.gainDesign.q); });
    s.minusTwoCos = pick ([] (const Band& b) { return -2.0 * b.dynamics.gainDesign.cosW; });
    s.b0 = P::of (ms.b0, mf.b0);
    s.b1 = P::of (ms.b1, mf.b1);
    s.b2 = P::of (ms.b2, mf.b2);
    s.a1 = P::of (ms.a1, mf.a1);
    s.a2 = P::of (ms.a2, mf.a2);
    s.tb0 = P::of (ms.tb0, mf.tb0);
    s.tb1 = P::of (ms.tb1, mf.tb1);
    s.tb2 = P::of (ms.tb2, mf.tb2);
    s.ta1 = P::of (ms.ta1, mf.ta1);
    s.ta2 = P::of (ms.ta2, mf.ta2);
    s.s1l = P::of (ms.s1, mf.s1);
    s.s2l = P::of (ms.s2, mf.s2);
    s.s1r = P::of (second.mainRight[0].s1, first.mainRight[0].s1);
    s.s2r = P::of (second.mainRight[0].s2, first.mainRight[0].s2);
    s.glide = pick ([] (const Band& b) { return b.glideFactor; }).roundedToFloat();
    return s;
}

// Lane `lane` of s back into band.
void store (const Lanes& s, Band& band, int lane) noexcept
{
    const auto get = [lane] (P v) { return lane == 0 ? v.left() : v.right(); };
    auto& d = band.dynamics;
    band.detectorCascade[0].s1 = get (s.ds1);
    band.detectorCascade[0].s2 = get (s.ds2);
    if (d.autoMode)
    {
        d.fastEnvelope = get (s.fastEnvelope);
        d.slowEnvelope = get (s.slowEnvelope);
    }
    d.envelope = get (s.envelope);
    d.offset = get (s.offset);
    d.appliedOffset = get (s.applied);
    d.externalActive = false;
    d.externalSample = 0.0;

    auto& l = band.mainLeft[0];
    l.b0 = get (s.b0);
    l.b1 = get (s.b1);
    l.b2 = get (s.b2);
    l.a1 = get (s.a1);
    l.a2 = get (s.a2);
    l.tb0 = get (s.tb0);
    l.tb1 = get (s.tb1);
    l.tb2 = get (s.tb2);
    l.ta1 = get (s.ta1);
    l.ta2 = get (s.ta2);
    l.s1 = get (s.s1l);
    l.s2 = get (s.s2l);
    auto& r = band.mainRight[0];
    r.copyCoefficientsFrom (l);
    r.s1 = get (s.s1r);
    r.s2 = get (s.s2r);
}

inline P filter (P x, P b0, P b1, P b2, P a1, P a2, P& s1, P& s2) noexcept
{
    const P y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

inline P glided (P c, P t, P g) noexcept { return c + (t - c) * g; }

// Band::process in phases, as BandDynamics::follow and DynamicGainDesign
// compute it: each phase keeps its own state, if any, and hands its result
// to the next, so that the phases of consecutive samples overlap. The
// phases of one step run last to first, each taking what the one before it
// handed on at the previous step.
struct Handover
{
    P envelope, kneeEnvelope;     // detect, passed along by the logarithm's first half
    P::Mask belowKnee, aboveKnee; // the logarithm's first half, for the knee
    bool inKnee = false;
    PairMath::LogParts logParts;
    P knee;
    P gainDb;
    P::Mask keep, keptForDesign, keptForTargets; // smooth, passed along by the exponential
    PairMath::ExpParts expParts;
    P sqrtA;
};

enum Phase
{
    detectPhase,
    logPhase,
    kneePhase,
    smoothPhase,
    expPhase,
    rootPhase,
    designPhase,
    runPhase,
    numPhases
};

// The detector and the envelopes.
inline void detect (Lanes& s, Handover& h, P xl, P xr) noexcept
{
    const P x = filter ((xl + xr) * P::both (0.5), s.db0, s.db1, s.db2, s.da1, s.da2, s.ds1, s.ds2).abs();
    s.fastEnvelope = x + (s.fastEnvelope - x) * P::select (x > s.fastEnvelope, s.attack, s.release);
    s.slowEnvelope = x + (s.slowEnvelope - x) * s.slow;
    const P release = P::select (s.fastEnvelope > P::both (2.0) * (s.slowEnvelope + P::both (1.0e-12)), s.release, s.steadyRelease);
    s.envelope = x + (s.envelope - x) * P::select (x > s.envelope, s.attack, release);
    h.envelope = s.envelope;
}

// The knee; the logarithm only matters to a lane within it.
inline void knee (const Lanes& s, Handover& h) noexcept
{
    const P level = h.inKnee ? (s.kneeScale * PairMath::logSecondHalf (h.logParts) + s.kneeBias) * s.range : P::both (0.0);
    h.knee = P::select (h.belowKnee, P::both (0.0), P::select (h.aboveKnee, s.range, level));
}

// A NaN envelope is in neither clamp, so it reaches the knee's logarithm.
inline void logFirstHalf (const Lanes& s, Handover& h) noexcept
{
    const P e = h.envelope;
    h.belowKnee = e <= s.kneeLow;
    h.aboveKnee = e > s.kneeHigh;
    h.inKnee = ! (h.belowKnee | h.aboveKnee).all();
    if (h.inKnee)
        h.logParts = PairMath::logFirstHalf (e + P::both (1.0e-12));
    h.kneeEnvelope = e;
}

inline void smooth (Lanes& s, Handover& h) noexcept
{
    s.offset = P::both (0.02) * h.knee + P::both (0.98) * s.offset;
    h.keep = (s.offset - s.applied).abs() <= P::both (0.005);
    s.applied = P::select (h.keep, s.applied, s.offset);
    h.gainDb = s.staticGain + s.offset;
}

// A lane that keeps its targets discards the design.
inline void design (Lanes& s, const Handover& h) noexcept
{
    P tb0, tb1, tb2, ta2;
    designPeakFromRootA (h.sqrtA, s.alpha, s.minusTwoCos, P::both (1.0), tb0, tb1, tb2, ta2);
    const auto keep = h.keptForTargets;
    s.tb0 = P::select (keep, s.tb0, tb0);
    s.tb1 = P::select (keep, s.tb1, tb1);
    s.tb2 = P::select (keep, s.tb2, tb2);
    s.ta1 = P::select (keep, s.ta1, tb1);
    s.ta2 = P::select (keep, s.ta2, ta2);
}

// The glide (an arrived coefficient glides by exactly nothing) and the main filter.
inline void run (Lanes& s, P& xl, P& xr) noexcept
{
    s.b0 = glided (s.b0, s.tb0, s.glide);
    s.b1 = glided (s.b1, s.tb1, s.glide);
    s.b2 = glided (s.b2, s.tb2, s.glide);
    s.a1 = glided (s.a1, s.ta1, s.glide);
    s.a2 = glided (s.a2, s.ta2, s.glide);
    xl = filter (xl, s.b0, s.b1, s.b2, s.a1, s.a2, s.s1l, s.s2l);
    xr = filter (xr, s.b0, s.b1, s.b2, s.a1, s.a2, s.s1r, s.s2r);
}

// The second band runs this many samples behind the first, so that the
// first band's output is ready well before the second one needs it.
constexpr int lag = numPhases + 1;

// Step u: the detector works on sample u of the first band (lane 1) and
// u - lag of the second (lane 0), each later phase one sample further back.
// At the edges of the chunk a lane's phase may have no sample to work on:
// its state then stays as it was.
template <bool edge>
[[gnu::always_inline]] inline void step (Lanes& s, Handover& h, double* left, double* right, int u, int n) noexcept
{
    const auto valid = [u, n] (int phase)
    {
        const int first = u - phase, second = first - lag;
        return P::lanes (second >= 0 && second < n, first >= 0 && first < n);
    };
    const auto at = [n] (int j) { return static_cast<size_t> (edge ? std::clamp (j, 0, n - 1) : j); };
    const auto keepInvalid = [&] (P& now, P before, P::Mask v) { now = P::select (v, now, before); };

    const size_t i1 = at (u - runPhase), i0 = at (u - runPhase - lag);
    P xl = P::of (left[i0], left[i1]), xr = P::of (right[i0], right[i1]);
    [[maybe_unused]] const Lanes before = s;
    run (s, xl, xr);
    if constexpr (edge)
    {
        const auto v = valid (runPhase);
        for (auto [now, was] : { std::pair { &s.b0, before.b0 },
                                 { &s.b1, before.b1 },
                                 { &s.b2, before.b2 },
                                 { &s.a1, before.a1 },
                                 { &s.a2, before.a2 },
                                 { &s.s1l, before.s1l },
                                 { &s.s2l, before.s2l },
                                 { &s.s1r, before.s1r },
                                 { &s.s2r, before.s2r } })
            keepInvalid (*now, was, v);
        const int first = u - runPhase, second = first - lag;
        if (first >= 0 && first < n)
        {
            left[i1] = xl.right();
            right[i1] = xr.right();
        }
        if (second >= 0 && second < n)
        {
            left[i0] = xl.left();
            right[i0] = xr.left();
        }
    }
    else
    {
        left[i0] = xl.left();
        right[i0] = xr.left();
        left[i1] = xl.right();
        right[i1] = xr.right();
    }

    // The exponential and the design only run for a sample on which a lane
    // redesigns: the others would throw them away.
    if (! h.keptForTargets.all())
    {
        design (s, h);
        if constexpr (edge)
        {
            const auto v = valid (designPhase);
            for (auto [now, was] : { std::pair { &s.tb0, before.tb0 },
                                     { &s.tb1, before.tb1 },
                                     { &s.tb2, before.tb2 },
                                     { &s.ta1, before.ta1 },
                                     { &s.ta2, before.ta2 } })
                keepInvalid (*now, was, v);
        }
    }

    if (! h.keptForDesign.all())
        h.sqrtA = PairMath::expSecondHalf (h.expParts);
    h.keptForTargets = h.keptForDesign;
    if (! h.keep.all())
        h.expParts = PairMath::expFirstHalf (h.gainDb * P::both (DynamicGainDesign::logRootAPerDb));
    h.keptForDesign = h.keep;

    smooth (s, h);
    if constexpr (edge)
    {
        const auto v = valid (smoothPhase);
        keepInvalid (s.offset, before.offset, v);
        keepInvalid (s.applied, before.applied, v);
    }

    knee (s, h);
    logFirstHalf (s, h);

    // The first band's sample u, and the second band's input: the first
    // band's output at u - lag, written lag - runPhase steps before.
    const size_t j1 = at (u), j0 = at (u - lag);
    detect (s, h, P::of (left[j0], left[j1]), P::of (right[j0], right[j1]));
    if constexpr (edge)
    {
        const auto v = valid (detectPhase);
        for (auto [now, was] : { std::pair { &s.ds1, before.ds1 },
                                 { &s.ds2, before.ds2 },
                                 { &s.fastEnvelope, before.fastEnvelope },
                                 { &s.slowEnvelope, before.slowEnvelope },
                                 { &s.envelope, before.envelope } })
            keepInvalid (*now, was, v);
    }
}

// The steps over one chunk, built twice below.
[[gnu::always_inline]] inline void runSteps (Lanes& s, double* left, double* right, int numSamples) noexcept
{
    Handover h {};
    const int steps = numSamples + lag + runPhase;
    for (int u = 0; u < steps; ++u)
    {
        if (u >= lag + runPhase && u < numSamples)
            step<false> (s, h, left, right, u, numSamples);
        else
            step<true> (s, h, left, right, u, numSamples);
    }
}

[[gnu::flatten]] void runStepsBaseline (Lanes& s, double* left, double* right, int numSamples) noexcept
{
    runSteps (s, left, right, numSamples);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same operations in AVX's three-operand form, which spares the register
// copies; without FMA, so that every product rounds as the baseline's does.
[[gnu::target ("avx"), gnu::flatten]] void runStepsAvx (Lanes& s, double* left, double* right, int numSamples) noexcept
{
    runSteps (s, left, right, numSamples);
}
#endif

void runStepsFastest (Lanes& s, double* left, double* right, int numSamples) noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (__builtin_cpu_supports ("avx"))
        return runStepsAvx (s, left, right, numSamples);
#endif
    runStepsBaseline (s, left, right, numSamples);
}
} // namespace

bool runsInDynamicBellPair (const Band& band) noexcept
{
    const auto& s = band.settings;
    const auto& d = band.dynamics;
    // A band of zero range never moves once its offset has decayed: the chunk
    // path, which skips the clamped knee and runs without redesigns, is cheaper.
    return s.placement == Placement::Stereo && s.type == FilterType::Bell && ! s.analog && s.dynMode != DynamicMode::Off && ! s.dynExtSc
           && s.dynRange != 0.0 && ! s.scFilter && ! (band.saturator.active && band.saturator.mix > 0.0) && ! d.stale
           && d.appliedOffset.has_value() && band.mainLeft.size() == 1 && band.mainRight.size() == 1 && band.detectorCascade.size() == 1
           && sameCoefficients (band.mainLeft[0], band.mainRight[0]);
}

void processDynamicBellPair (Band& first, Band& second, double* left, double* right, int numSamples, PairBuild build) noexcept
{
    static_assert (lag > runPhase, "the second band reads what the first one has written");
    if (numSamples <= 0)
        return;

    Lanes s = load (second, first);
    if (build == PairBuild::fastest)
        runStepsFastest (s, left, right, numSamples);
    else
        runStepsBaseline (s, left, right, numSamples);
    store (s, first, 1);
    store (s, second, 0);
}
