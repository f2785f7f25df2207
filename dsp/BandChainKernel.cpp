#include "dsp/BandChainKernel.h"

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
// A main section of both channels, left in lane 0 and right in lane 1.
struct Stage
{
    StereoPair b0, b1, b2, a1, a2, s1, s2;
};

// Target coefficients of a section that is still gliding.
struct Targets
{
    StereoPair b0, b1, b2, a1, a2;
};

enum StageFlags : std::uint8_t
{
    placed = 1, // the band is not Stereo
    gliding = 2
};

// A pipeline stage: sections run one after the other within a step.
struct StageInfo
{
    Stage* sections;
    Targets* targets;
    int count;
    Placement placement;
    float glide;
    std::uint8_t flags;
};

// Sections a stage may hold. Stages paired in AVX registers hold fewer, so
// that a run of 24 one-section bands makes an even number of stages.
int maxStageSections (KernelPath path) noexcept { return path == KernelPath::avx ? 6 : static_cast<int> (Band::maxSections); }

void loadCoefficients (Stage& p, const BiquadSection& l, const BiquadSection& r) noexcept
{
    p.b0 = StereoPair::of (l.b0, r.b0);
    p.b1 = StereoPair::of (l.b1, r.b1);
    p.b2 = StereoPair::of (l.b2, r.b2);
    p.a1 = StereoPair::of (l.a1, r.a1);
    p.a2 = StereoPair::of (l.a2, r.a2);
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

template <int width>
inline void filter (Stage& s, Frame<width>& x) noexcept
{
    const StereoPair b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    StereoPair s1 = s.s1, s2 = s.s2;
    for (auto& v : x)
    {
        const StereoPair y = b0 * v + s1;
        s1 = b1 * v - a1 * y + s2;
        s2 = b2 * v - a2 * y;
        v = y;
    }
    s.s1 = s1;
    s.s2 = s2;
}

// Per sample, one glide step of the section's coefficients exactly as
// BiquadSection::glide, then the filter; coefficients and state stay in
// registers for the whole frame. True once every coefficient has arrived.
template <int width>
inline bool glideAndFilter (Stage& s, const Targets& t, StereoPair g, Frame<width>& x) noexcept
{
    StereoPair b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    StereoPair s1 = s.s1, s2 = s.s2;
    for (auto& v : x)
    {
        b0 = b0 + (t.b0 - b0) * g;
        b1 = b1 + (t.b1 - b1) * g;
        b2 = b2 + (t.b2 - b2) * g;
        a1 = a1 + (t.a1 - a1) * g;
        a2 = a2 + (t.a2 - a2) * g;
        const StereoPair y = b0 * v + s1;
        s1 = b1 * v - a1 * y + s2;
        s2 = b2 * v - a2 * y;
        v = y;
    }
    s = { b0, b1, b2, a1, a2, s1, s2 };
    return b0 == t.b0 && b1 == t.b1 && b2 == t.b2 && a1 == t.a1 && a2 == t.a2;
}

template <int width>
inline void filterStage (const StageInfo& info, Frame<width>& x) noexcept
{
    for (int k = 0; k < info.count; ++k)
        filter<width> (info.sections[k], x);
}

template <int width>
void processFlaggedStage (StageInfo& info, Frame<width>& x) noexcept
{
    // What a placed band keeps aside while its sections work on the other part.
    Frame<width> carry = x;
    if ((info.flags & placed) != 0)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = placeInput (x[i], info.placement, carry[i]);

    if ((info.flags & gliding) != 0)
    {
        // A section that has arrived stays there: its glide steps are then
        // exact no-ops.
        const StereoPair g = StereoPair::both (static_cast<double> (info.glide));
        bool settled = true;
        for (int k = 0; k < info.count; ++k)
            settled = glideAndFilter<width> (info.sections[k], info.targets[k], g, x) && settled;
        if (settled)
            info.flags = static_cast<std::uint8_t> (info.flags & ~gliding);
    }
    else
        filterStage<width> (info, x);

    if ((info.flags & placed) != 0)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = placeOutput (x[i], info.placement, carry[i]);
}

// Stages from..to (descending) of one step: each reads its input before the
// stage ahead of it overwrites it.
template <int width, bool anyFlagged>
void step (StageInfo* infos, Frame<width>* pending, int from, int to, int& flaggedStages) noexcept
{
    for (int s = from; s >= to; --s)
    {
        Frame<width> x = pending[s];
        auto& info = infos[s];
        if (! anyFlagged || info.flags == 0)
            filterStage<width> (info, x);
        else
        {
            processFlaggedStage<width> (info, x);
            if (info.flags == 0)
                --flaggedStages;
        }
        pending[s + 1] = x;
    }
}

#if QUORVEL_KERNEL_AVX
QUORVEL_TARGET_AVX inline __m256d join (StereoPair behind, StereoPair ahead) noexcept { return _mm256_set_m128d (ahead.v, behind.v); }

QUORVEL_TARGET_AVX inline void split (__m256d x, StereoPair& behind, StereoPair& ahead) noexcept
{
    behind.v = _mm256_castpd256_pd128 (x);
    ahead.v = _mm256_extractf128_pd (x, 1);
}

// filter on section k of two stages at once, the same operations in the
// same order; x holds their frames side by side, lanes 0-1 the stage behind
// and lanes 2-3 the one ahead.
template <int width>
QUORVEL_TARGET_AVX inline void filterPair (Stage& behind, Stage& ahead, __m256d (&x)[static_cast<size_t> (width)]) noexcept
{
    const __m256d b0 = join (behind.b0, ahead.b0), b1 = join (behind.b1, ahead.b1), b2 = join (behind.b2, ahead.b2);
    const __m256d a1 = join (behind.a1, ahead.a1), a2 = join (behind.a2, ahead.a2);
    __m256d s1 = join (behind.s1, ahead.s1), s2 = join (behind.s2, ahead.s2);
    for (auto& v : x)
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, v), s1);
        s1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, v), _mm256_mul_pd (a1, y)), s2);
        s2 = _mm256_sub_pd (_mm256_mul_pd (b2, v), _mm256_mul_pd (a2, y));
        v = y;
    }
    split (s1, behind.s1, ahead.s1);
    split (s2, behind.s2, ahead.s2);
}

// Stages s - 1 and s, reading pending[s - 1] and pending[s] before writing
// pending[s] and pending[s + 1]. The sections both have run together; the
// longer stage finishes alone.
template <int width>
QUORVEL_TARGET_AVX void filterStagePair (const StageInfo* infos, Frame<width>* pending, int s) noexcept
{
    const StageInfo &behind = infos[s - 1], &ahead = infos[s];
    Frame<width> xBehind = pending[s - 1], xAhead = pending[s];
    __m256d x[static_cast<size_t> (width)];
    for (size_t i = 0; i < xBehind.size(); ++i)
        x[i] = join (xBehind[i], xAhead[i]);
    const int shared = std::min (behind.count, ahead.count);
    for (int k = 0; k < shared; ++k)
        filterPair<width> (behind.sections[k], ahead.sections[k], x);
    for (size_t i = 0; i < xBehind.size(); ++i)
        split (x[i], xBehind[i], xAhead[i]);

    for (int k = shared; k < behind.count; ++k)
        filter<width> (behind.sections[k], xBehind);
    for (int k = shared; k < ahead.count; ++k)
        filter<width> (ahead.sections[k], xAhead);
    pending[s] = xBehind;
    pending[s + 1] = xAhead;
}

// A step without flagged stages, stages from..to two at a time.
template <int width>
QUORVEL_TARGET_AVX void stepInPairs (const StageInfo* infos, Frame<width>* pending, int from, int to) noexcept
{
    int s = from;
    for (; s > to; s -= 2)
        filterStagePair<width> (infos, pending, s);
    if (s == to)
    {
        Frame<width> x = pending[s];
        filterStage<width> (infos[s], x);
        pending[s + 1] = x;
    }
}
#endif

// Stage s works on frame u - s at step u.
template <int width>
void runPipeline (StageInfo* infos, int numStages, int& flaggedStages, double* left, double* right, int numFrames, KernelPath path) noexcept
{
    std::array<Frame<width>, numBands + 1> pending {};
    const int latency = numStages - 1;

    for (int u = 0; u < numFrames + latency; ++u)
    {
        if (u < numFrames)
            for (int i = 0; i < width; ++i)
                pending[0][static_cast<size_t> (i)] = StereoPair::of (left[u * width + i], right[u * width + i]);

        const int from = std::min (latency, u), to = std::max (0, u - numFrames + 1);
        if (flaggedStages > 0)
            step<width, true> (infos, pending.data(), from, to, flaggedStages);
#if QUORVEL_KERNEL_AVX
        else if (path == KernelPath::avx)
            stepInPairs<width> (infos, pending.data(), from, to);
#endif
        else
            step<width, false> (infos, pending.data(), from, to, flaggedStages);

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
    if (__builtin_cpu_supports ("avx"))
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
    constexpr size_t capacity = numBands * Band::maxSections;
    std::array<Stage, capacity> sections;
    std::array<Targets, capacity> targets;
    std::array<BiquadSection*, capacity> lefts, rights;
    std::array<StageInfo, numBands> infos;

    int numSections = 0, numStages = 0, flaggedStages = 0;
    for (int b = 0; b < bandCount; ++b)
    {
        auto& band = *bands[b];
        const int n = static_cast<int> (std::min ({ band.mainLeft.size(), band.mainRight.size(), Band::maxSections }));
        const auto placement = band.settings.placement;

        const bool joins = numStages > 0 && placement == Placement::Stereo
                           && infos[static_cast<size_t> (numStages - 1)].placement == Placement::Stereo
                           && infos[static_cast<size_t> (numStages - 1)].count + n <= maxStageSections (path);
        if (! joins)
            infos[static_cast<size_t> (numStages++)] = { sections.data() + numSections,
                                                         targets.data() + numSections,
                                                         0,
                                                         placement,
                                                         static_cast<float> (band.glideFactor),
                                                         static_cast<std::uint8_t> (placement != Placement::Stereo ? placed : 0) };
        auto& info = infos[static_cast<size_t> (numStages - 1)];

        for (int k = 0; k < n; ++k)
        {
            auto& l = band.mainLeft[static_cast<size_t> (k)];
            auto& r = band.mainRight[static_cast<size_t> (k)];
            const auto i = static_cast<size_t> (numSections++);
            loadCoefficients (sections[i], l, r);
            sections[i].s1 = StereoPair::of (l.s1, r.s1);
            sections[i].s2 = StereoPair::of (l.s2, r.s2);
            targets[i] = { StereoPair::of (l.tb0, r.tb0), StereoPair::of (l.tb1, r.tb1), StereoPair::of (l.tb2, r.tb2),
                           StereoPair::of (l.ta1, r.ta1), StereoPair::of (l.ta2, r.ta2) };
            lefts[i] = &l;
            rights[i] = &r;
            if (! l.isSettled() || ! r.isSettled())
                info.flags |= gliding;
            ++info.count;
        }
    }
    for (int s = 0; s < numStages; ++s)
        flaggedStages += infos[static_cast<size_t> (s)].flags != 0 ? 1 : 0;

    // Pairs of samples, then the odd one left over. Stages that share
    // registers take four at a time, so that each assembles its
    // coefficients half as often.
    int done = 0;
    if (path == KernelPath::avx)
    {
        const int quads = numSamples / 4;
        runPipeline<4> (infos.data(), numStages, flaggedStages, left, right, quads, path);
        done = 4 * quads;
    }
    const int pairs = (numSamples - done) / 2;
    runPipeline<2> (infos.data(), numStages, flaggedStages, left + done, right + done, pairs, path);
    done += 2 * pairs;
    if (done < numSamples)
        runPipeline<1> (infos.data(), numStages, flaggedStages, left + done, right + done, 1, path);

    // In-use coefficients too, as they may have glided.
    for (size_t i = 0; i < static_cast<size_t> (numSections); ++i)
    {
        const auto& section = sections[i];
        auto& l = *lefts[i];
        auto& r = *rights[i];
        l.s1 = section.s1.left();
        l.s2 = section.s2.left();
        r.s1 = section.s1.right();
        r.s2 = section.s2.right();
        l.b0 = section.b0.left();
        l.b1 = section.b1.left();
        l.b2 = section.b2.left();
        l.a1 = section.a1.left();
        l.a2 = section.a2.left();
        r.b0 = section.b0.right();
        r.b1 = section.b1.right();
        r.b2 = section.b2.right();
        r.a1 = section.a1.right();
        r.a2 = section.a2.right();
    }
}
