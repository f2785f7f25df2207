#include "dsp/DynamicBellPair.h"

#include "dsp/DoubleQuad.h"
#include "dsp/DynamicOffset.h"
#include "dsp/FastMath.h"
#include "dsp/InstructionSet.h"
#include "dsp/SectionStep.h"
#include "dsp/StereoPair.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

namespace
{
// Everything a sample of the bands reads or writes, lane k band k. A Manual
// lane takes its attack and release as the Auto mode's coefficients, which
// then picks them alone; its auxiliary envelopes run on but are not kept.
template <typename V>
struct Lanes
{
    V db0, db1, db2, da1, da2, ds1, ds2;
    V attack, release, steadyRelease, slow;
    V fastEnvelope, slowEnvelope, envelope;
    V kneeLow, kneeHigh, kneeScale, kneeBias, range;
    V offset, applied;
    V staticGain, alpha, minusTwoCos;
    V b0, b1, b2, a1, a2, tb0, tb1, tb2, ta1, ta2;
    V s1l, s2l, s1r, s2r;
    V glide;
    FastMath::ExpConstants<V> exp;
};

// A constant the compiler can no longer see through: it then keeps it in
// the frame for the steps, which read it from there within an operation,
// instead of broadcasting it anew before each use.
template <typename V>
[[gnu::always_inline]] inline V unseen (V v) noexcept
{
#if defined(__GNUC__)
    asm("" : "+m"(v));
#endif
    return v;
}

bool sameCoefficients (const BiquadSection& a, const BiquadSection& b) noexcept
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2 && a.tb0 == b.tb0 && a.tb1 == b.tb1
           && a.tb2 == b.tb2 && a.ta1 == b.ta1 && a.ta2 == b.ta2;
}

// (GCC inlines the 256-bit operations into the AVX2 build only one call
// below a chain of always_inline functions.)
template <typename V, typename Get>
[[gnu::always_inline]] inline V pick (Band* const* bands, Get get) noexcept
{
    double x[V::numLanes];
    for (size_t k = 0; k < V::numLanes; ++k)
        x[k] = get (*bands[k]);
    return V::load (x);
}

template <typename V>
[[gnu::always_inline]] inline Lanes<V> load (Band* const* bands) noexcept
{
    const auto detector = [] (const Band& b) -> const BiquadSection& { return b.detectorCascade[0]; };
    const auto main = [] (const Band& b) -> const BiquadSection& { return b.mainLeft[0]; };

    Lanes<V> s;
    s.db0 = pick<V> (bands, [&] (const Band& b) { return detector (b).b0; });
    s.db1 = pick<V> (bands, [&] (const Band& b) { return detector (b).b1; });
    s.db2 = pick<V> (bands, [&] (const Band& b) { return detector (b).b2; });
    s.da1 = pick<V> (bands, [&] (const Band& b) { return detector (b).a1; });
    s.da2 = pick<V> (bands, [&] (const Band& b) { return detector (b).a2; });
    s.ds1 = pick<V> (bands, [&] (const Band& b) { return detector (b).s1; });
    s.ds2 = pick<V> (bands, [&] (const Band& b) { return detector (b).s2; });
    s.attack = pick<V> (bands, [] (const Band& b) { return b.dynamics.autoMode ? b.dynamics.fastAttackCoef : b.dynamics.attackCoef; });
    s.release = pick<V> (bands, [] (const Band& b) { return b.dynamics.autoMode ? b.dynamics.fastReleaseCoef : b.dynamics.releaseCoef; });
    s.steadyRelease = pick<V> (bands,
                               [] (const Band& b) { return b.dynamics.autoMode ? b.dynamics.steadyReleaseCoef : b.dynamics.releaseCoef; });
    s.slow = pick<V> (bands, [] (const Band& b) { return b.dynamics.slowCoef; });
    s.fastEnvelope = pick<V> (bands, [] (const Band& b) { return b.dynamics.fastEnvelope; });
    s.slowEnvelope = pick<V> (bands, [] (const Band& b) { return b.dynamics.slowEnvelope; });
    s.envelope = pick<V> (bands, [] (const Band& b) { return b.dynamics.envelope; });
    s.kneeLow = pick<V> (bands, [] (const Band& b) { return b.dynamics.kneeLow; });
    s.kneeHigh = pick<V> (bands, [] (const Band& b) { return b.dynamics.kneeHigh; });
    s.kneeScale = pick<V> (bands, [] (const Band& b) { return b.dynamics.kneeScale; });
    s.kneeBias = pick<V> (bands, [] (const Band& b) { return b.dynamics.kneeBias; });
    s.range = pick<V> (bands, [] (const Band& b) { return b.settings.dynRange; });
    s.offset = pick<V> (bands, [] (const Band& b) { return b.dynamics.offset; });
    s.applied = pick<V> (bands, [] (const Band& b) { return *b.dynamics.appliedOffset; });
    s.staticGain = pick<V> (bands, [] (const Band& b) { return b.design.gain; });
    // As DynamicGainDesign::design computes them for a Bell.
    s.alpha = pick<V> (bands, [] (const Band& b) { return b.dynamics.gainDesign.sinW / (2.0 * b.dynamics.gainDesign.q); });
    s.minusTwoCos = pick<V> (bands, [] (const Band& b) { return -2.0 * b.dynamics.gainDesign.cosW; });
    s.b0 = pick<V> (bands, [&] (const Band& b) { return main (b).b0; });
    s.b1 = pick<V> (bands, [&] (const Band& b) { return main (b).b1; });
    s.b2 = pick<V> (bands, [&] (const Band& b) { return main (b).b2; });
    s.a1 = pick<V> (bands, [&] (const Band& b) { return main (b).a1; });
    s.a2 = pick<V> (bands, [&] (const Band& b) { return main (b).a2; });
    s.tb0 = pick<V> (bands, [&] (const Band& b) { return main (b).tb0; });
    s.tb1 = pick<V> (bands, [&] (const Band& b) { return main (b).tb1; });
    s.tb2 = pick<V> (bands, [&] (const Band& b) { return main (b).tb2; });
    s.ta1 = pick<V> (bands, [&] (const Band& b) { return main (b).ta1; });
    s.ta2 = pick<V> (bands, [&] (const Band& b) { return main (b).ta2; });
    s.s1l = pick<V> (bands, [&] (const Band& b) { return main (b).s1; });
    s.s2l = pick<V> (bands, [&] (const Band& b) { return main (b).s2; });
    s.s1r = pick<V> (bands, [] (const Band& b) { return b.mainRight[0].s1; });
    s.s2r = pick<V> (bands, [] (const Band& b) { return b.mainRight[0].s2; });
    s.glide = pick<V> (bands, [] (const Band& b) { return b.glideFactor; }).roundedToFloat();
    const auto c = FastMath::expConstants<V>();
    s.exp = { unseen (c.hi), unseen (c.lo), unseen (c.shift), unseen (c.log2e), unseen (c.ln2High), unseen (c.ln2Low), unseen (c.p0),
              unseen (c.p1), unseen (c.p2), unseen (c.q0),    unseen (c.q1),    unseen (c.q2),      unseen (c.two) };
    return s;
}

// Lane k of s back into bands[k].
template <typename V>
[[gnu::always_inline]] inline void store (const Lanes<V>& s, Band* const* bands) noexcept
{
    for (size_t k = 0; k < V::numLanes; ++k)
    {
        const auto get = [k] (V v)
        {
            double x[V::numLanes];
            v.store (x);
            return x[k];
        };
        auto& band = *bands[k];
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
}

// Band::process in phases, as BandDynamics::follow and DynamicGainDesign
// compute it: each phase keeps its own state, if any, and hands its result
// to the next, so that the phases of consecutive samples overlap. The
// phases of one step run last to first, each taking what the one before it
// handed on at the previous step.
template <typename V>
struct Handover
{
    using Mask = typename V::Mask;
    Mask belowKnee, aboveKnee; // the logarithm's first half, for the knee
    bool inKnee = false;
    FastMath::LogParts<V> logParts;
    V knee;
    V logRootA;
    // Smooth's lanes that keep their offset, passed along by the exponential,
    // as bits: a general register carries them more cheaply than a vector.
    unsigned keep = 0, keptForDesign = 0, keptForTargets = 0;
    FastMath::ExpParts<V> expParts;
    V sqrtA;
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

// The detector, on the mean of the two channels, and the envelopes.
template <typename V>
inline void detect (Lanes<V>& s, V mean) noexcept
{
    const V x = sectionStep (mean, s.db0, s.db1, s.db2, s.da1, s.da2, s.ds1, s.ds2).abs();
    s.fastEnvelope = x + (s.fastEnvelope - x) * V::select (x > s.fastEnvelope, s.attack, s.release);
    s.slowEnvelope = x + (s.slowEnvelope - x) * s.slow;
    const V release = V::select (s.fastEnvelope > V::both (2.0) * (s.slowEnvelope + V::both (1.0e-12)), s.release, s.steadyRelease);
    s.envelope = x + (s.envelope - x) * V::select (x > s.envelope, s.attack, release);
}

// Four lanes are nearly never all outside the knee at once: testing for it
// would cost more than it saves.
template <typename V>
constexpr bool skipsLog = V::numLanes < 4;

// The knee; the logarithm only matters to a lane within it.
template <typename V>
inline void knee (const Lanes<V>& s, Handover<V>& h) noexcept
{
    const V level = ! skipsLog<V> || h.inKnee ? (s.kneeScale * FastMath::logSecondHalf (h.logParts) + s.kneeBias) * s.range : V::both (0.0);
    h.knee = V::select (h.belowKnee, V::both (0.0), V::select (h.aboveKnee, s.range, level));
}

// On the envelope the detector left at the step before. A NaN envelope is
// in neither clamp, so it reaches the knee's logarithm.
template <typename V>
inline void logFirstHalf (const Lanes<V>& s, Handover<V>& h) noexcept
{
    const V e = s.envelope;
    h.belowKnee = e <= s.kneeLow;
    h.aboveKnee = e > s.kneeHigh;
    if constexpr (skipsLog<V>)
        h.inKnee = ! (h.belowKnee | h.aboveKnee).all();
    if (! skipsLog<V> || h.inKnee)
        h.logParts = FastMath::logFirstHalf (e + V::both (1.0e-12));
}

template <typename V>
inline void smooth (Lanes<V>& s, Handover<V>& h) noexcept
{
    s.offset = DynamicOffset::smoothed (s.offset, h.knee);
    const auto keep = DynamicOffset::keepsDesign (s.offset, s.applied);
    h.keep = keep.bits();
    s.applied = V::select (keep, s.applied, s.offset);
    h.logRootA = (s.staticGain + s.offset) * V::both (DynamicGainDesign::logRootAPerDb);
}

// A lane that keeps its targets discards the design.
template <typename V>
inline void design (Lanes<V>& s, const Handover<V>& h) noexcept
{
    V tb0, tb1, tb2, ta2;
    designPeakFromRootA (h.sqrtA, s.alpha, s.minusTwoCos, V::both (1.0), tb0, tb1, tb2, ta2);
    const auto keep = V::Mask::fromBits (h.keptForTargets);
    s.tb0 = V::select (keep, s.tb0, tb0);
    s.tb1 = V::select (keep, s.tb1, tb1);
    s.tb2 = V::select (keep, s.tb2, tb2);
    s.ta1 = V::select (keep, s.ta1, tb1);
    s.ta2 = V::select (keep, s.ta2, ta2);
}

// The glide (an arrived coefficient glides by exactly nothing) and the main filter.
template <typename V>
inline void run (Lanes<V>& s, V& xl, V& xr) noexcept
{
    s.b0 = glideStep (s.b0, s.tb0, s.glide);
    s.b1 = glideStep (s.b1, s.tb1, s.glide);
    s.b2 = glideStep (s.b2, s.tb2, s.glide);
    s.a1 = glideStep (s.a1, s.ta1, s.glide);
    s.a2 = glideStep (s.a2, s.ta2, s.glide);
    xl = sectionStep (xl, s.b0, s.b1, s.b2, s.a1, s.a2, s.s1l, s.s2l);
    xr = sectionStep (xr, s.b0, s.b1, s.b2, s.a1, s.a2, s.s1r, s.s2r);
}

// Each band runs this many samples behind the one before it: its detector
// then takes the sample the band ahead has just put out, in a register.
constexpr int lag = runPhase;

// The steps that need edge care. In a chunk of at least a pipeline's length,
// every lane's sample at the start lies before the chunk's end, and at the
// end after its start: each edge then tests only its own bound.
enum class Edge
{
    none,
    start,
    end,
    both
};

// Step u: the detector works on sample u - k lag of band k, each later
// phase one sample further back. At the edges of the chunk a lane's phase
// may have no sample to work on: its state then stays as it was.
// The lanes whose phase has a sample of the chunk to work on at step u.
template <typename V, Edge edge>
inline typename V::Mask validLanes (int u, int phase, int n) noexcept
{
    double lags[V::numLanes]; // a constant: the step's index then needs no trip through memory
    for (size_t k = 0; k < V::numLanes; ++k)
        lags[k] = static_cast<double> (static_cast<int> (k) * lag);
    // The same for every phase of the step, which then only compares it.
    const V j = V::both (u) - V::load (lags);
    if constexpr (edge == Edge::start)
        return j > V::both (phase - 1);
    else if constexpr (edge == Edge::end)
        return j < V::both (n + phase);
    else
        return (j > V::both (phase - 1)) & (j < V::both (n + phase));
}

// The runs' outputs of the last steps, step u's at u % size: each band
// runs on what the band ahead put out lag steps before.
template <typename V>
struct Outputs
{
    static constexpr int size = 8;
    static_assert (size > lag && (size & (size - 1)) == 0);
    std::array<V, size> left {}, right {};
};

template <typename V, size_t count>
inline std::array<V, count> valuesOf (const std::array<V*, count>& fields) noexcept
{
    std::array<V, count> values;
    for (size_t i = 0; i < count; ++i)
        values[i] = *fields[i];
    return values;
}

// At the edges, a lane whose phase had no sample keeps what the phase wrote.
template <typename V, size_t count>
inline void keepInvalid (const std::array<V*, count>& fields, const std::array<V, count>& before, typename V::Mask valid) noexcept
{
    for (size_t i = 0; i < count; ++i)
        *fields[i] = V::select (valid, *fields[i], before[i]);
}

// Step u: the detector works on sample u - k lag of band k, each later
// phase one sample further back. At the edges of the chunk a lane's phase
// may have no sample to work on: its state then stays as it was.
template <typename V, Edge edge>
[[gnu::always_inline]] inline void step (Lanes<V>& s, Handover<V>& h, Outputs<V>& outputs, double* left, double* right, int u,
                                         int n) noexcept
{
    // Sample u - runPhase of band 0 (at the edges, a lane without a sample
    // reads the nearest one, which it then ignores), and the output of the
    // band ahead for each band after it.
    constexpr int mask = Outputs<V>::size - 1;
    int from = u - runPhase;
    if constexpr (edge == Edge::start || edge == Edge::both)
        from = std::max (from, 0);
    if constexpr (edge == Edge::end || edge == Edge::both)
        from = std::min (from, n - 1);
    V xl = outputs.left[static_cast<size_t> ((u - lag) & mask)].shiftedIn (left[from]);
    V xr = outputs.right[static_cast<size_t> ((u - lag) & mask)].shiftedIn (right[from]);
    const std::array runFields { &s.b0, &s.b1, &s.b2, &s.a1, &s.a2, &s.s1l, &s.s2l, &s.s1r, &s.s2r };
    [[maybe_unused]] const auto runBefore = valuesOf (runFields);
    run (s, xl, xr);
    if constexpr (edge != Edge::none)
        keepInvalid (runFields, runBefore, validLanes<V, edge> (u, runPhase, n));
    outputs.left[static_cast<size_t> (u & mask)] = xl;
    outputs.right[static_cast<size_t> (u & mask)] = xr;

    // The last band's output is the chunk's.
    if (const int j = u - runPhase - static_cast<int> (V::numLanes - 1) * lag;
        edge == Edge::none || (edge == Edge::end && j < n) || (edge == Edge::both && j >= 0 && j < n))
    {
        left[j] = xl.last();
        right[j] = xr.last();
    }
    const V sum = xl + xr;

    // The exponential and the design only run for a sample on which a lane
    // redesigns: the others would throw them away.
    constexpr unsigned allLanes = (1u << V::numLanes) - 1;
    if (h.keptForTargets != allLanes)
    {
        const std::array targetFields { &s.tb0, &s.tb1, &s.tb2, &s.ta1, &s.ta2 };
        [[maybe_unused]] const auto targetsBefore = valuesOf (targetFields);
        design (s, h);
        if constexpr (edge != Edge::none)
            keepInvalid (targetFields, targetsBefore, validLanes<V, edge> (u, designPhase, n));
    }

    if (h.keptForDesign != allLanes)
        h.sqrtA = FastMath::expSecondHalf (h.expParts);
    h.keptForTargets = h.keptForDesign;
    if (h.keep != allLanes)
        h.expParts = FastMath::expFirstHalf (h.logRootA, s.exp);
    h.keptForDesign = h.keep;

    const std::array smoothFields { &s.offset, &s.applied };
    [[maybe_unused]] const auto smoothBefore = valuesOf (smoothFields);
    smooth (s, h);
    if constexpr (edge != Edge::none)
        keepInvalid (smoothFields, smoothBefore, validLanes<V, edge> (u, smoothPhase, n));

    knee (s, h);
    logFirstHalf (s, h);

    // Sample u of band 0, and the input of each band after it: what the run
    // of the band ahead has just put out.
    const int first = edge == Edge::end || edge == Edge::both ? std::min (u, n - 1) : u;
    const std::array detectFields { &s.ds1, &s.ds2, &s.fastEnvelope, &s.slowEnvelope, &s.envelope };
    [[maybe_unused]] const auto detectBefore = valuesOf (detectFields);
    detect (s, sum.shiftedIn (left[first] + right[first]) * V::both (0.5));
    if constexpr (edge != Edge::none)
        keepInvalid (detectFields, detectBefore, validLanes<V, edge> (u, detectPhase, n));
}

// The steps over one chunk, built once for each vector type and target below.
template <typename V>
[[gnu::always_inline]] inline void runSteps (Band* const* bands, double* left, double* right, int numSamples) noexcept
{
    constexpr int behind = static_cast<int> (V::numLanes - 1) * lag;
    Lanes<V> s = load<V> (bands);
    Handover<V> h {};
    Outputs<V> outputs;
    // Only the steps where every lane's phases have a sample need no edge care.
    constexpr int length = behind + runPhase;
    const int steps = numSamples + length;
    if (numSamples < length)
    {
        for (int u = 0; u < steps; ++u)
            step<V, Edge::both> (s, h, outputs, left, right, u, numSamples);
    }
    else
    {
        for (int u = 0; u < length; ++u)
            step<V, Edge::start> (s, h, outputs, left, right, u, numSamples);
        for (int u = length; u < numSamples; ++u)
            step<V, Edge::none> (s, h, outputs, left, right, u, numSamples);
        for (int u = numSamples; u < steps; ++u)
            step<V, Edge::end> (s, h, outputs, left, right, u, numSamples);
    }
    store (s, bands);
}

[[gnu::flatten]] void runPairBaseline (Band* const* bands, double* left, double* right, int numSamples) noexcept
{
    runSteps<StereoPair> (bands, left, right, numSamples);
}

#if QUORVEL_HAS_DOUBLE_QUAD
// The same operations in AVX's three-operand form, which spares the register
// copies; without FMA, so that every product rounds as the baseline's does.
[[gnu::target ("avx"), gnu::flatten]] void runPairAvx (Band* const* bands, double* left, double* right, int numSamples) noexcept
{
    runSteps<StereoPair> (bands, left, right, numSamples);
}

// Four bands in 256-bit registers, again without FMA.
[[gnu::target ("avx2"), gnu::flatten]] void runQuadAvx2 (Band* const* bands, double* left, double* right, int numSamples) noexcept
{
    runSteps<DoubleQuad> (bands, left, right, numSamples);
}
#endif

void runPair (Band* const* bands, double* left, double* right, int numSamples, DynamicBellBuild build) noexcept
{
#if QUORVEL_HAS_DOUBLE_QUAD
    if (build == DynamicBellBuild::avxPairs)
        return runPairAvx (bands, left, right, numSamples);
#endif
    runPairBaseline (bands, left, right, numSamples);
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

DynamicBellBuild dynamicBellBuild (int groupSize) noexcept
{
#if QUORVEL_HAS_DOUBLE_QUAD
    const auto widest = InstructionSet::widest();
    if (groupSize == 4 && widest >= InstructionSet::Level::avx2)
        return DynamicBellBuild::avx2Quad;
    if (widest >= InstructionSet::Level::avx)
        return DynamicBellBuild::avxPairs;
#endif
    return DynamicBellBuild::sse2Pairs;
}

void processDynamicBells (Band* const* bands, int groupSize, double* left, double* right, int numSamples) noexcept
{
    static_assert (lag == runPhase, "each band's detector takes the sample the band ahead puts out at the same step");
    assert (groupSize == 2 || groupSize == 4);
    assert (numSamples <= Band::maxChunk);
    if (numSamples <= 0)
        return;

    const auto build = dynamicBellBuild (groupSize);
#if QUORVEL_HAS_DOUBLE_QUAD
    if (build == DynamicBellBuild::avx2Quad)
        return runQuadAvx2 (bands, left, right, numSamples);
#endif
    for (int k = 0; k + 1 < groupSize; k += 2)
        runPair (bands + k, left, right, numSamples, build);
}
