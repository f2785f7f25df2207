#include "dsp/BandChainKernel.h"

#include "dsp/InstructionSet.h"
#include "dsp/StereoPair.h"

#include <algorithm>
#include <array>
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
// faster).
constexpr int maxJoinedSections = 12;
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
    {
        const StereoPair y = b0 * v + s1;
        s1 = b1 * v - a1 * y + s2;
        s2 = b2 * v - a2 * y;
        v = y;
    }
    s.s1[h] = s1;
    s.s2[h] = s2;
}

// Per sample, one glide step of the section's coefficients exactly as
// BiquadSection::glide, then the filter; coefficients and state stay in
// registers for the whole frame. True once every coefficient has arrived.
template <int width>
inline bool glideAndFilter (SectionPair& s, const TargetPair& t, size_t h, StereoPair g, Frame<width>& x) noexcept
{
    StereoPair b0 = s.b0[h], b1 = s.b1[h], b2 = s.b2[h], a1 = s.a1[h], a2 = s.a2[h];
    StereoPair s1 = s.s1[h], s2 = s.s2[h];
    const StereoPair tb0 = t.b0[h], tb1 = t.b1[h], tb2 = t.b2[h], ta1 = t.a1[h], ta2 = t.a2[h];
    for (auto& v : x)
    {
        b0 = b0 + (tb0 - b0) * g;
        b1 = b1 + (tb1 - b1) * g;
        b2 = b2 + (tb2 - b2) * g;
        a1 = a1 + (ta1 - a1) * g;
        a2 = a2 + (ta2 - a2) * g;
        const StereoPair y = b0 * v + s1;
        s1 = b1 * v - a1 * y + s2;
        s2 = b2 * v - a2 * y;
        v = y;
    }
    s.b0[h] = b0;
    s.b1[h] = b1;
    s.b2[h] = b2;
    s.a1[h] = a1;
    s.a2[h] = a2;
    s.s1[h] = s1;
    s.s2[h] = s2;
    return b0 == tb0 && b1 == tb1 && b2 == tb2 && a1 == ta1 && a2 == ta2;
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
QUORVEL_TARGET_AVX inline __m256d load (const Lanes& x) noexcept { return _mm256_load_pd (reinterpret_cast<const double*> (x.data())); }

QUORVEL_TARGET_AVX inline void store (Lanes& x, __m256d v) noexcept { _mm256_store_pd (reinterpret_cast<double*> (x.data()), v); }

template <int width>
QUORVEL_TARGET_AVX inline void join (const Frame<width>& even, const Frame<width>& odd, __m256d (&x)[static_cast<size_t> (width)]) noexcept
{
    for (size_t i = 0; i < even.size(); ++i)
        x[i] = _mm256_set_m128d (odd[i].v, even[i].v);
}

template <int width>
QUORVEL_TARGET_AVX inline void split (const __m256d (&x)[static_cast<size_t> (width)], Frame<width>& even, Frame<width>& odd) noexcept
{
    for (size_t i = 0; i < even.size(); ++i)
    {
        even[i].v = _mm256_castpd256_pd128 (x[i]);
        odd[i].v = _mm256_extractf128_pd (x[i], 1);
    }
}

// One glide step, c + (target - c) * g, as BiquadSection::glide.
QUORVEL_TARGET_AVX inline __m256d towards (__m256d c, __m256d target, __m256d g) noexcept
{
    return _mm256_add_pd (c, _mm256_mul_pd (_mm256_sub_pd (target, c), g));
}

QUORVEL_TARGET_AVX inline __m256d same (__m256d a, __m256d b) noexcept { return _mm256_cmp_pd (a, b, _CMP_EQ_OQ); }

// The frames of both stages of a pair side by side, lanes 0-1 the even
// stage's and lanes 2-3 the odd one's.
template <int width>
struct JoinedFrame
{
    __m256d v[static_cast<size_t> (width)];
};

// One sample of a section on both halves of a pair, as filter does it.
QUORVEL_TARGET_AVX inline __m256d filterSample (const SectionPair& p, __m256d x, __m256d& s1, __m256d& s2) noexcept
{
    const __m256d y = _mm256_add_pd (_mm256_mul_pd (load (p.b0), x), s1);
    s1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (load (p.b1), x), _mm256_mul_pd (load (p.a1), y)), s2);
    s2 = _mm256_sub_pd (_mm256_mul_pd (load (p.b2), x), _mm256_mul_pd (load (p.a2), y));
    return y;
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
    __m256d s1[n], s2[n];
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
// not fit the sixteen registers, and spilling measured much slower.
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
QUORVEL_TARGET_AVX inline int glideAndFilterPair (SectionPair& s, const TargetPair& t, __m256d g,
                                                  __m256d (&x)[static_cast<size_t> (width)]) noexcept
{
    __m256d b0 = load (s.b0), b1 = load (s.b1), b2 = load (s.b2), a1 = load (s.a1), a2 = load (s.a2);
    __m256d s1 = load (s.s1), s2 = load (s.s2);
    const __m256d tb0 = load (t.b0), tb1 = load (t.b1), tb2 = load (t.b2), ta1 = load (t.a1), ta2 = load (t.a2);
    for (auto& v : x)
    {
        b0 = towards (b0, tb0, g);
        b1 = towards (b1, tb1, g);
        b2 = towards (b2, tb2, g);
        a1 = towards (a1, ta1, g);
        a2 = towards (a2, ta2, g);
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, v), s1);
        s1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, v), _mm256_mul_pd (a1, y)), s2);
        s2 = _mm256_sub_pd (_mm256_mul_pd (b2, v), _mm256_mul_pd (a2, y));
        v = y;
    }
    store (s.b0, b0);
    store (s.b1, b1);
    store (s.b2, b2);
    store (s.a1, a1);
    store (s.a2, a2);
    store (s.s1, s1);
    store (s.s2, s2);
    const __m256d arrived = _mm256_and_pd (_mm256_and_pd (_mm256_and_pd (same (b0, tb0), same (b1, tb1)), same (b2, tb2)),
                                           _mm256_and_pd (same (a1, ta1), same (a2, ta2)));
    return _mm256_movemask_pd (arrived);
}

// The first count sections of a pair glided and filtered at once, with
// each stage's own factor. The result has a bit per lane whose
// coefficients have all arrived.
template <int width>
QUORVEL_TARGET_AVX int glidePair (const StageInfo& even, const StageInfo& odd, int count, JoinedFrame<width>& x) noexcept
{
    const __m256d g = _mm256_set_m128d (StereoPair::both (static_cast<double> (odd.glide)).v,
                                        StereoPair::both (static_cast<double> (even.glide)).v);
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

    std::array<JoinedFrame<width>, numBands / 2> y;
    for (int m = 0; m < numPairs; ++m)
        join<width> (pending[2 * m + 1], pending[2 * m + 2], y[static_cast<size_t> (m)].v);

    for (int u = first; u <= last; ++u)
    {
        for (int m = numPairs - 1; m > 0; --m)
            for (size_t i = 0; i < static_cast<size_t> (width); ++i)
                y[static_cast<size_t> (m)].v[i] = _mm256_permute2f128_pd (y[static_cast<size_t> (m - 1)].v[i],
                                                                          y[static_cast<size_t> (m)].v[i], 0x21);
        for (size_t i = 0; i < static_cast<size_t> (width); ++i)
        {
            const auto j = static_cast<size_t> (u * width) + i;
            y[0].v[i] = _mm256_permute2f128_pd (_mm256_castpd128_pd256 (StereoPair::of (left[j], right[j]).v), y[0].v[i], 0x20);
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
            const StereoPair out { numStages % 2 == 0 ? _mm256_extractf128_pd (top.v[i], 1) : _mm256_castpd256_pd128 (top.v[i]) };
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
    // One more than the stages' outputs, for the empty stage of an odd count.
    std::array<Frame<width>, numBands + 2> pending {};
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
    // flight, and a few long stages measured faster than many short ones.
    // Stages 2m and 2m + 1 share slots, as many as the longer one needs: at
    // most four per band of the pair, as a stage of one band holds up to
    // eight sections and a longer one takes two bands or more, and at most
    // four more for a last stage without a partner.
    constexpr size_t capacity = numBands * Band::maxSections;
    static_assert (maxJoinedSections <= 12 && Band::maxSections <= 8);
    constexpr size_t numSlots = 4 * numBands + 4;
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
    }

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
