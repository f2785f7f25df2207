#include "dsp/BandChainKernel.h"

#include "dsp/DoubleQuad.h"
#include "dsp/InstructionSet.h"
#include "dsp/SectionStep.h"
#include "dsp/StereoPair.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_KERNEL_AVX 1
#define QUORVEL_TARGET_AVX __attribute__ ((target ("avx")))
#endif

namespace
{
// Section k of the two stages of a pair, each with left in lane 0 and right
// in lane 1: the even stage in [0], the odd one in [1], side by side so that
// the AVX path loads and stores both stages in one go.
using Lanes = std::array<StereoPair, 2>;

struct alignas (32) SectionPair
{
    Lanes b0, b1, b2, a1, a2, s1, s2;
};

// Target coefficients of the sections in a SectionPair, while they glide.
struct alignas (32) TargetPair
{
    Lanes b0, b1, b2, a1, a2;
};

enum StageFlags : std::uint8_t
{
    placed = 1, // the band is not Stereo
    gliding = 2
};

// A pipeline stage: sections run one after the other within a step. Its
// sections are the slots of its pair, its own half of each.
struct StageInfo
{
    SectionPair* sections;
    TargetPair* targets;
    size_t half;
    int count;
    Placement placement;
    float glide;
    std::uint8_t flags;
};

// Sections a stage may hold. Stages paired in AVX registers hold twelve, so
// that a run of 24 one-section bands makes an even number of stages (two:
// with their sections skewed in groups, fewer and longer stages measured
// faster, down to about six sections a stage. BM_BandChain24BellsStatic,
// medians of five runs alternated on one core: 11.3 us a block with stages
// of twelve, 11.5 us with six, 14.3 us with two).
constexpr int maxJoinedSections = 12;
static_assert (numBands % maxJoinedSections == 0 && numBands / maxJoinedSections % 2 == 0);
int maxStageSections (KernelPath path) noexcept
{
    return path == KernelPath::avx ? maxJoinedSections : static_cast<int> (Band::maxSections);
}

StereoPair placeInput (StereoPair x, Placement placement, StereoPair& carry) noexcept
{
    const StereoPair half = StereoPair::both (0.5);
    switch (placement)
    {
        case Placement::Left: carry = x; return x.leftOnly();
        case Placement::Right: carry = x; return x.rightOnly();
        case Placement::Mid:
            carry = (x - x.swapped()) * half; // (S, -S)
            return ((x + x.swapped()) * half).leftOnly();
        case Placement::Side:
            carry = (x + x.swapped()) * half; // (M, M)
            return ((x - x.swapped()) * half).leftOnly();
        case Placement::Stereo:
        default: return x;
    }
}

StereoPair placeOutput (StereoPair y, Placement placement, StereoPair carry) noexcept
{
    switch (placement)
    {
        case Placement::Left: return y.withRightOf (carry);
        case Placement::Right: return carry.withRightOf (y);
        case Placement::Mid: return y.leftBoth() + carry;
        case Placement::Side: return carry + y.leftBoth() * StereoPair::of (1.0, -1.0);
        case Placement::Stereo:
        default: return y;
    }
}

// Consecutive samples that travel through the pipeline together: each
// section's coefficients and state are loaded once for the whole frame.
template <int width>
using Frame = std::array<StereoPair, static_cast<size_t> (width)>;

// What a placed band's sections work on, and what it keeps aside meanwhile.
template <int width>
void placeInputs (const StageInfo& info, Frame<width>& x, Frame<width>& carry) noexcept
{
    carry = x;
    if ((info.flags & placed) != 0)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = placeInput (x[i], info.placement, carry[i]);
}

template <int width>
void placeOutputs (const StageInfo& info, Frame<width>& x, const Frame<width>& carry) noexcept
{
    if ((info.flags & placed) != 0)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = placeOutput (x[i], info.placement, carry[i]);
}

template <int width>
inline void filter (SectionPair& s, size_t h, Frame<width>& x) noexcept
{
    const StereoPair b0 = s.b0[h], b1 = s.b1[h], b2 = s.b2[h], a1 = s.a1[h], a2 = s.a2[h];
    StereoPair s1 = s.s1[h], s2 = s.s2[h];
    for (auto& v : x)
        v = sectionStep (v, b0, b1, b2, a1, a2, s1, s2);
    s.s1[h] = s1;
    s.s2[h] = s2;
}

// A section's five coefficients, of one half of a pair or of both.
template <typename V>
struct Coefficients
{
    V b0, b1, b2, a1, a2;
};

// Per sample, one glide step of each coefficient of c toward t exactly as
// BiquadSection::glide, then the filter with memory s1, s2; coefficients
// and state stay in registers for the whole frame x (local copies, which
// the samples written cannot alias).
template <typename V, typename Samples>
[[gnu::always_inline]] inline void glideAndFilterFrame (Coefficients<V>& c, const Coefficients<V> t, V g, V& s1, V& s2, Samples& x) noexcept
{
    auto [b0, b1, b2, a1, a2] = c;
    V m1 = s1, m2 = s2;
    for (auto& v : x)
    {
        b0 = glideStep (b0, t.b0, g);
        b1 = glideStep (b1, t.b1, g);
        b2 = glideStep (b2, t.b2, g);
        a1 = glideStep (a1, t.a1, g);
        a2 = glideStep (a2, t.a2, g);
        v = sectionStep (v, b0, b1, b2, a1, a2, m1, m2);
    }
    c = { b0, b1, b2, a1, a2 };
    s1 = m1;
    s2 = m2;
}

// glideAndFilterFrame on half h of a pair. True once every coefficient has arrived.
template <int width>
inline bool glideAndFilter (SectionPair& s, const TargetPair& t, size_t h, StereoPair g, Frame<width>& x) noexcept
{
    Coefficients<StereoPair> c { s.b0[h], s.b1[h], s.b2[h], s.a1[h], s.a2[h] };
    const Coefficients<StereoPair> target { t.b0[h], t.b1[h], t.b2[h], t.a1[h], t.a2[h] };
    StereoPair s1 = s.s1[h], s2 = s.s2[h];
    glideAndFilterFrame (c, target, g, s1, s2, x);
    s.b0[h] = c.b0;
    s.b1[h] = c.b1;
    s.b2[h] = c.b2;
    s.a1[h] = c.a1;
    s.a2[h] = c.a2;
    s.s1[h] = s1;
    s.s2[h] = s2;
    return c.b0 == target.b0 && c.b1 == target.b1 && c.b2 == target.b2 && c.a1 == target.a1 && c.a2 == target.a2;
}

// Sections first..count-1 of a stage. A gliding stage glides all of them:
// a section that has arrived stays there, its glide steps are exact no-ops.
// True unless one of them is still on its way.
template <int width>
bool runSections (const StageInfo& info, int first, Frame<width>& x) noexcept
{
    if ((info.flags & gliding) == 0)
    {
        for (int k = first; k < info.count; ++k)
            filter<width> (info.sections[k], info.half, x);
        return true;
    }
    const StereoPair g = StereoPair::both (static_cast<double> (info.glide));
    bool arrived = true;
    for (int k = first; k < info.count; ++k)
        arrived = glideAndFilter<width> (info.sections[k], info.targets[k], info.half, g, x) && arrived;
    return arrived;
}

template <int width>
void processStage (StageInfo& info, Frame<width>& x) noexcept
{
    if (info.flags == 0)
    {
        runSections<width> (info, 0, x);
        return;
    }
    Frame<width> carry;
    placeInputs<width> (info, x, carry);
    if (runSections<width> (info, 0, x))
        info.flags = static_cast<std::uint8_t> (info.flags & ~gliding);
    placeOutputs<width> (info, x, carry);
}

// Stages from..to (descending) of one step: each reads its input before the
// stage ahead of it overwrites it.
template <int width>
void step (StageInfo* infos, Frame<width>* pending, int from, int to) noexcept
{
    for (int s = from; s >= to; --s)
    {
        Frame<width> x = pending[s];
        processStage<width> (infos[s], x);
        pending[s + 1] = x;
    }
}

#if QUORVEL_KERNEL_AVX
QUORVEL_TARGET_AVX inline DoubleQuad load (const Lanes& x) noexcept
{
    return { _mm256_load_pd (reinterpret_cast<const double*> (x.data())) };
}

QUORVEL_TARGET_AVX inline void store (Lanes& x, DoubleQuad v) noexcept { _mm256_store_pd (reinterpret_cast<double*> (x.data()), v.v); }

template <int width>
QUORVEL_TARGET_AVX inline void join (const Frame<width>& even, const Frame<width>& odd,
                                     DoubleQuad (&x)[static_cast<size_t> (width)]) noexcept
{
    for (size_t i = 0; i < even.size(); ++i)
        x[i].v = _mm256_set_m128d (odd[i].v, even[i].v);
}

template <int width>
QUORVEL_TARGET_AVX inline void split (const DoubleQuad (&x)[static_cast<size_t> (width)], Frame<width>& even, Frame<width>& odd) noexcept
{
    for (size_t i = 0; i < even.size(); ++i)
    {
        even[i].v = _mm256_castpd256_pd128 (x[i].v);
        odd[i].v = _mm256_extractf128_pd (x[i].v, 1);
    }
}

QUORVEL_TARGET_AVX inline __m256d same (DoubleQuad a, DoubleQuad b) noexcept { return _mm256_cmp_pd (a.v, b.v, _CMP_EQ_OQ); }

// The frames of both stages of a pair side by side, lanes 0-1 the even
// stage's and lanes 2-3 the odd one's.
template <int width>
struct JoinedFrame
{
    DoubleQuad v[static_cast<size_t> (width)];
};

// One sample of a section on both halves of a pair, as filter does it.
QUORVEL_TARGET_AVX inline DoubleQuad filterSample (const SectionPair& p, DoubleQuad x, DoubleQuad& s1, DoubleQuad& s2) noexcept
{
    return sectionStep (x, load (p.b0), load (p.b1), load (p.b2), load (p.a1), load (p.a2), s1, s2);
}

// Sections first..first + group - 1 of a pair on the joined frame, skewed:
// at tick t section g takes sample t - g, which section g - 1 put out at
// tick t - 1. The group's recursions then run side by side instead of one
// waiting for the other; each section still sees its samples in order, with
// the operations of filter.
template <int width, int group>
QUORVEL_TARGET_AVX inline void filterGroup (SectionPair* first, JoinedFrame<width>& x) noexcept
{
    constexpr auto w = static_cast<size_t> (width), n = static_cast<size_t> (group);
    DoubleQuad s1[n], s2[n];
    for (size_t g = 0; g < n; ++g)
    {
        s1[g] = load (first[g].s1);
        s2[g] = load (first[g].s2);
    }
    for (size_t t = 0; t < w + n - 1; ++t)
        for (size_t g = 0; g < n; ++g)
            if (t >= g && t - g < w)
                x.v[t - g] = filterSample (first[g], x.v[t - g], s1[g], s2[g]);
    for (size_t g = 0; g < n; ++g)
    {
        store (first[g].s1, s1[g]);
        store (first[g].s2, s2[g]);
    }
}

// filter on both halves of a pair's sections at once, the same operations
// in the same order, over sections 0..count-1; the frame stays in registers
// through all of them. Three sections at a time: a fourth one's state would
// not fit the sixteen registers, and spilling measured much slower
// (BM_BandChain24BellsStatic: 16.5 us a block in fours, 11.3 us in threes).
template <int width>
QUORVEL_TARGET_AVX inline void filterPair (SectionPair* first, int count, JoinedFrame<width>& x) noexcept
{
    constexpr int group = 3;
    int k = 0;
    for (; k + group <= count; k += group)
        filterGroup<width, group> (first + k, x);
    if (count - k == 2)
        filterGroup<width, 2> (first + k, x);
    else if (count - k == 1)
        filterGroup<width, 1> (first + k, x);
}

// glideAndFilter on both halves at once; g holds each stage's factor. The
// result has a bit per lane whose five coefficients have all arrived.
template <int width>
QUORVEL_TARGET_AVX inline int glideAndFilterPair (SectionPair& s, const TargetPair& t, DoubleQuad g,
                                                  DoubleQuad (&x)[static_cast<size_t> (width)]) noexcept
{
    Coefficients<DoubleQuad> c { load (s.b0), load (s.b1), load (s.b2), load (s.a1), load (s.a2) };
    const Coefficients<DoubleQuad> target { load (t.b0), load (t.b1), load (t.b2), load (t.a1), load (t.a2) };
    DoubleQuad s1 = load (s.s1), s2 = load (s.s2);
    glideAndFilterFrame (c, target, g, s1, s2, x);
    store (s.b0, c.b0);
    store (s.b1, c.b1);
    store (s.b2, c.b2);
    store (s.a1, c.a1);
    store (s.a2, c.a2);
    store (s.s1, s1);
    store (s.s2, s2);
    const __m256d arrived = _mm256_and_pd (
        _mm256_and_pd (_mm256_and_pd (same (c.b0, target.b0), same (c.b1, target.b1)), same (c.b2, target.b2)),
        _mm256_and_pd (same (c.a1, target.a1), same (c.a2, target.a2)));
    return _mm256_movemask_pd (arrived);
}

// The first count sections of a pair glided and filtered at once, with
// each stage's own factor. The result has a bit per lane whose
// coefficients have all arrived. Out of line, where GCC placed it by itself
// before glideAndFilterFrame served both paths: the joined steps then
// compile as they did.
template <int width>
[[gnu::noinline]] QUORVEL_TARGET_AVX int glidePair (const StageInfo& even, const StageInfo& odd, int count, JoinedFrame<width>& x) noexcept
{
    const DoubleQuad g { _mm256_set_m128d (StereoPair::both (static_cast<double> (odd.glide)).v,
                                           StereoPair::both (static_cast<double> (even.glide)).v) };
    int arrived = 0xf;
    for (int k = 0; k < count; ++k)
        arrived &= glideAndFilterPair<width> (even.sections[k], even.targets[k], g, x.v);
    return arrived;
}

// Stages 2m and 2m + 1 of a step on their frames: the sections both have
// run together, the longer stage finishes alone.
template <int width>
QUORVEL_TARGET_AVX void processStagePair (StageInfo& even, StageInfo& odd, Frame<width>& xEven, Frame<width>& xOdd) noexcept
{
    const bool flagged = (even.flags | odd.flags) != 0;
    Frame<width> carryEven, carryOdd;
    if (flagged)
    {
        placeInputs<width> (even, xEven, carryEven);
        placeInputs<width> (odd, xOdd, carryOdd);
    }

    const int shared = std::min (even.count, odd.count);
    JoinedFrame<width> x;
    join<width> (xEven, xOdd, x.v);
    int arrived = 0xf;
    if (((even.flags | odd.flags) & gliding) == 0)
        filterPair<width> (even.sections, shared, x);
    else
        arrived = glidePair<width> (even, odd, shared, x);
    split<width> (x.v, xEven, xOdd);
    const bool evenArrived = runSections<width> (even, shared, xEven) && (arrived & 3) == 3;
    const bool oddArrived = runSections<width> (odd, shared, xOdd) && (arrived & 12) == 12;

    if (flagged)
    {
        if (evenArrived)
            even.flags = static_cast<std::uint8_t> (even.flags & ~gliding);
        if (oddArrived)
            odd.flags = static_cast<std::uint8_t> (odd.flags & ~gliding);
        placeOutputs<width> (even, xEven, carryEven);
        placeOutputs<width> (odd, xOdd, carryOdd);
    }
}

// step with the stages of a pair side by side whenever both are at work.
template <int width>
QUORVEL_TARGET_AVX void stepInPairs (StageInfo* infos, Frame<width>* pending, int from, int to) noexcept
{
    int s = from;
    if (s % 2 == 0 && s >= to)
    {
        Frame<width> x = pending[s];
        processStage<width> (infos[s], x);
        pending[s + 1] = x;
        --s;
    }
    for (; s - 1 >= to; s -= 2)
    {
        Frame<width> xEven = pending[s - 1], xOdd = pending[s];
        processStagePair<width> (infos[s - 1], infos[s], xEven, xOdd);
        pending[s] = xEven;
        pending[s + 1] = xOdd;
    }
    if (s == to)
    {
        Frame<width> x = pending[s];
        processStage<width> (infos[s], x);
        pending[s + 1] = x;
    }
}

// A pair in the steady state: Stereo stages of equal length run on the
// joined frame directly; any other pair splits it and goes the general way.
inline bool runsJoined (const StageInfo& even, const StageInfo& odd) noexcept
{
    return ((even.flags | odd.flags) & placed) == 0 && even.count == odd.count;
}

template <int width>
QUORVEL_TARGET_AVX void processJoined (StageInfo& even, StageInfo& odd, JoinedFrame<width>& x) noexcept
{
    Frame<width> xEven, xOdd;
    split<width> (x.v, xEven, xOdd);
    processStagePair<width> (even, odd, xEven, xOdd);
    join<width> (xEven, xOdd, x.v);
}

// Steps first..last, in which every stage is at work. y[m] holds the
// outputs of stages 2m and 2m + 1 (pending[2m + 1] and pending[2m + 2]) from
// one step to the next, so a pair's next input is one shuffle away: the
// upper half of y[m - 1] beside the lower half of y[m]. An odd number of
// stages leaves the last pair's odd stage empty, an identity.
template <int width>
QUORVEL_TARGET_AVX void runJoinedSteps (StageInfo* infos, int numStages, Frame<width>* pending, double* left, double* right, int first,
                                        int last) noexcept
{
    const int numPairs = (numStages + 1) / 2;
    StageInfo empty = infos[numStages - 1];
    empty.half = 1;
    empty.count = 0;
    empty.flags = 0;
    const auto odd = [&] (int m) -> StageInfo& { return 2 * m + 1 < numStages ? infos[2 * m + 1] : empty; };

    std::array<JoinedFrame<width>, (numBands + 1) / 2> y;
    assert (numStages >= 1 && numPairs <= static_cast<int> (y.size()));
    for (int m = 0; m < numPairs; ++m)
        join<width> (pending[2 * m + 1], pending[2 * m + 2], y[static_cast<size_t> (m)].v);

    for (int u = first; u <= last; ++u)
    {
        for (int m = numPairs - 1; m > 0; --m)
            for (size_t i = 0; i < static_cast<size_t> (width); ++i)
                y[static_cast<size_t> (m)].v[i].v = _mm256_permute2f128_pd (y[static_cast<size_t> (m - 1)].v[i].v,
                                                                            y[static_cast<size_t> (m)].v[i].v, 0x21);
        for (size_t i = 0; i < static_cast<size_t> (width); ++i)
        {
            const auto j = static_cast<size_t> (u * width) + i;
            y[0].v[i].v = _mm256_permute2f128_pd (_mm256_castpd128_pd256 (StereoPair::of (left[j], right[j]).v), y[0].v[i].v, 0x20);
        }

        for (int m = numPairs - 1; m >= 0; --m)
        {
            auto& even = infos[2 * m];
            auto& o = odd (m);
            auto& x = y[static_cast<size_t> (m)];
            if (! runsJoined (even, o))
                processJoined<width> (even, o, x);
            else if (((even.flags | o.flags) & gliding) != 0)
            {
                const int arrived = glidePair<width> (even, o, even.count, x);
                if ((arrived & 3) == 3)
                    even.flags = static_cast<std::uint8_t> (even.flags & ~gliding);
                if ((arrived & 12) == 12)
                    o.flags = static_cast<std::uint8_t> (o.flags & ~gliding);
            }
            else
                filterPair<width> (even.sections, even.count, x);
        }

        const auto& top = y[static_cast<size_t> (numPairs - 1)];
        for (size_t i = 0; i < static_cast<size_t> (width); ++i)
        {
            const auto j = static_cast<size_t> ((u - numStages + 1) * width) + i;
            const StereoPair out { numStages % 2 == 0 ? _mm256_extractf128_pd (top.v[i].v, 1) : _mm256_castpd256_pd128 (top.v[i].v) };
            left[j] = out.left();
            right[j] = out.right();
        }
    }

    for (int m = 0; m < numPairs; ++m)
        split<width> (y[static_cast<size_t> (m)].v, pending[2 * m + 1], pending[2 * m + 2]);
}
#endif

// Stage s works on frame u - s at step u.
template <int width>
void runPipeline (StageInfo* infos, int numStages, double* left, double* right, int numFrames, KernelPath path) noexcept
{
    if (numFrames <= 0)
        return;
    // The input, the stages' outputs and one more for the empty stage of an odd count.
    std::array<Frame<width>, numBands + 2> pending {};
    assert (numStages >= 1 && numStages <= numBands);
    const int latency = numStages - 1;

    for (int u = 0; u < numFrames + latency; ++u)
    {
#if QUORVEL_KERNEL_AVX
        if (path == KernelPath::avx && u == latency && u < numFrames)
        {
            runJoinedSteps<width> (infos, numStages, pending.data(), left, right, u, numFrames - 1);
            u = numFrames - 1;
            continue;
        }
#endif
        if (u < numFrames)
            for (int i = 0; i < width; ++i)
                pending[0][static_cast<size_t> (i)] = StereoPair::of (left[u * width + i], right[u * width + i]);

        const int from = std::min (latency, u), to = std::max (0, u - numFrames + 1);
#if QUORVEL_KERNEL_AVX
        if (path == KernelPath::avx)
            stepInPairs<width> (infos, pending.data(), from, to);
        else
#endif
            step<width> (infos, pending.data(), from, to);

        if (u >= latency)
            for (int i = 0; i < width; ++i)
            {
                const auto& y = pending[static_cast<size_t> (numStages)][static_cast<size_t> (i)];
                left[(u - latency) * width + i] = y.left();
                right[(u - latency) * width + i] = y.right();
            }
    }
}
} // namespace

KernelPath fastestKernelPath() noexcept
{
#if QUORVEL_KERNEL_AVX
    if (InstructionSet::allows (InstructionSet::Level::avx))
        return KernelPath::avx;
#endif
    return KernelPath::sse2;
}

void processPlainBands (Band* const* bands, int bandCount, double* left, double* right, int numSamples, KernelPath path) noexcept
{
    if (bandCount <= 0 || bandCount > numBands || numSamples <= 0)
        return;

    // Stage s works on sample t - s at step t, so all stages of a step are
    // independent of each other. A stage is a placed band, or consecutive
    // Stereo bands of up to maxStageSections sections run one after the
    // other: every stage boundary costs a store and a load of the value in
    // flight, and a few long stages measured faster than many short ones
    // (the figures at maxJoinedSections).
    // Stages 2m and 2m + 1 share slots, as many as the longer one needs. A
    // stage holds one band of up to Band::maxSections sections, or joins two
    // bands or more into up to maxJoinedSections, so a pair holds two bands
    // or more, and a last stage without a partner one or more: slotsPerBand
    // for each band and lastStageSlots more cover every case.
    constexpr size_t capacity = numBands * Band::maxSections;
    constexpr size_t slotsPerBand = 4, lastStageSlots = 4;
    constexpr auto joined = static_cast<size_t> (maxJoinedSections);
    static_assert (Band::maxSections <= 2 * slotsPerBand && joined <= 3 * slotsPerBand, "a pair's stages");
    static_assert (Band::maxSections <= slotsPerBand + lastStageSlots && joined <= 2 * slotsPerBand + lastStageSlots, "a last stage");
    constexpr size_t numSlots = slotsPerBand * numBands + lastStageSlots;
    std::array<SectionPair, numSlots> slots;
    std::array<TargetPair, numSlots> targets;
    struct Origin
    {
        BiquadSection* left;
        BiquadSection* right;
    };
    std::array<Origin, capacity> origins;
    std::array<StageInfo, numBands> infos;

    int numSections = 0, numStages = 0, pairStart = 0, pairSlots = 0;
    for (int b = 0; b < bandCount; ++b)
    {
        auto& band = *bands[b];
        const int n = static_cast<int> (std::min ({ band.mainLeft.size(), band.mainRight.size(), Band::maxSections }));
        const auto placement = band.settings.placement;

        const bool joins = numStages > 0 && placement == Placement::Stereo
                           && infos[static_cast<size_t> (numStages - 1)].placement == Placement::Stereo
                           && infos[static_cast<size_t> (numStages - 1)].count + n <= maxStageSections (path);
        if (! joins)
        {
            if (numStages % 2 == 0)
            {
                pairStart += pairSlots;
                pairSlots = 0;
            }
            infos[static_cast<size_t> (numStages)] = { slots.data() + pairStart,
                                                       targets.data() + pairStart,
                                                       static_cast<size_t> (numStages % 2),
                                                       0,
                                                       placement,
                                                       static_cast<float> (band.glideFactor),
                                                       static_cast<std::uint8_t> (placement != Placement::Stereo ? placed : 0) };
            ++numStages;
        }
        auto& info = infos[static_cast<size_t> (numStages - 1)];

        for (int k = 0; k < n; ++k)
        {
            auto& l = band.mainLeft[static_cast<size_t> (k)];
            auto& r = band.mainRight[static_cast<size_t> (k)];
            auto& slot = info.sections[info.count];
            auto& target = info.targets[info.count];
            const size_t h = info.half;
            slot.b0[h] = StereoPair::of (l.b0, r.b0);
            slot.b1[h] = StereoPair::of (l.b1, r.b1);
            slot.b2[h] = StereoPair::of (l.b2, r.b2);
            slot.a1[h] = StereoPair::of (l.a1, r.a1);
            slot.a2[h] = StereoPair::of (l.a2, r.a2);
            slot.s1[h] = StereoPair::of (l.s1, r.s1);
            slot.s2[h] = StereoPair::of (l.s2, r.s2);
            target.b0[h] = StereoPair::of (l.tb0, r.tb0);
            target.b1[h] = StereoPair::of (l.tb1, r.tb1);
            target.b2[h] = StereoPair::of (l.tb2, r.tb2);
            target.a1[h] = StereoPair::of (l.ta1, r.ta1);
            target.a2[h] = StereoPair::of (l.ta2, r.ta2);
            origins[static_cast<size_t> (numSections++)] = { &l, &r };
            if (! l.isSettled() || ! r.isSettled())
                info.flags |= gliding;
            pairSlots = std::max (pairSlots, ++info.count);
        }
        assert (info.count <= maxStageSections (path));
    }
    assert (static_cast<size_t> (pairStart + pairSlots) <= numSlots);

    // Pairs of samples, then the odd one left over. Stages that share
    // registers take four at a time, so that each loads its coefficients
    // half as often.
    int done = 0;
    if (path == KernelPath::avx)
    {
        const int quads = numSamples / 4;
        runPipeline<4> (infos.data(), numStages, left, right, quads, path);
        done = 4 * quads;
    }
    const int pairs = (numSamples - done) / 2;
    runPipeline<2> (infos.data(), numStages, left + done, right + done, pairs, path);
    done += 2 * pairs;
    if (done < numSamples)
        runPipeline<1> (infos.data(), numStages, left + done, right + done, 1, path);

    // In-use coefficients too, as they may have glided.
    size_t i = 0;
    for (int s = 0; s < numStages; ++s)
    {
        const auto& info = infos[static_cast<size_t> (s)];
        const size_t h = info.half;
        for (int k = 0; k < info.count; ++k)
        {
            const auto& section = info.sections[k];
            auto& l = *origins[i].left;
            auto& r = *origins[i++].right;
            l.s1 = section.s1[h].left();
            l.s2 = section.s2[h].left();
            r.s1 = section.s1[h].right();
            r.s2 = section.s2[h].right();
            l.b0 = section.b0[h].left();
            l.b1 = section.b1[h].left();
            l.b2 = section.b2[h].left();
            l.a1 = section.a1[h].left();
            l.a2 = section.a2[h].left();
            r.b0 = section.b0[h].right();
            r.b1 = section.b1[h].right();
            r.b2 = section.b2[h].right();
            r.a1 = section.a1[h].right();
            r.a2 = section.a2[h].right();
        }
    }
}
