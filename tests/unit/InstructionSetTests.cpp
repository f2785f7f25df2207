/*
 * Checks that the code paths picked at run time by instruction set follow one shared limit, and
 * that being held to SSE2 doesn't change the saturator's output. A table of dispatches reduces
 * each component's own answer to a common level, so one test can compare them all with the
 * process's widest level, before, during and after a scoped hold. The last test runs the same
 * noise with and without that hold and compares the results bit for bit. The expected levels are
 * derived from the running machine and its environment setting, not fixed.
 */
#include "dsp/BandChainKernel.h"
#include "dsp/BandSaturator.h"
#include "dsp/DynamicBellPair.h"
#include "dsp/InstructionSet.h"
#include "dsp/PackedRealFft.h"
#include "dsp/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using InstructionSet::Level;

namespace
{
Level levelOf (DynamicBellBuild build)
{
    return build == DynamicBellBuild::avx2Quad ? Level::avx2 : build == DynamicBellBuild::avxPairs ? Level::avx : Level::sse2;
}

// Each runtime choice of a path, as the level it chose, and the widest level
// it has code for.
struct Dispatch
{
    const char* name;
    // A function and not a stored level, because the same entry is asked again as holds begin and
    // end.
    std::function<Level()> chosen;
    Level widestCode;
};

std::vector<Dispatch> dispatches()
{
    // The saturator, analyser and FFT entries build a new object on every call, so a choice made
    // during construction or prepare is also made under the hold in force at that moment.
    return {
        { "band chain kernel", [] { return fastestKernelPath() == KernelPath::avx ? Level::avx : Level::sse2; }, Level::avx },
        { "dynamic Bells, four", [] { return levelOf (dynamicBellBuild (4)); }, Level::avx2 },
        { "dynamic Bells, two", [] { return levelOf (dynamicBellBuild (2)); }, Level::avx },
        { "saturator curve",
          []
          {
              BandSaturator s;
              s.prepare (48000.0);
              return s.curveRunsFourWide() ? Level::avx2 : Level::sse2;
          },
          Level::avx2 },
        { "analyser passes", [] { return SpectrumAnalyzer().passesRunOnAvx2() ? Level::avx2 : Level::sse2; }, Level::avx2 },
        { "FFT split", [] { return PackedRealFft (10).splitsOnAvx() ? Level::avx : Level::sse2; }, Level::avx },
    };
}
} // namespace

TEST (InstructionSet, OnlySse2InTheEnvironmentHoldsTheProcessor)
{
    struct Case
    {
        const char* setting;
        Level detected, allowed;
    };
    // Only the exact text "sse2" lowers the level. Unset, empty, "avx" and "sse2 " with a trailing
    // space all leave the detected level as it is.
    for (const auto& c :
         { Case { nullptr, Level::avx2, Level::avx2 }, Case { "sse2", Level::avx2, Level::sse2 }, Case { "sse2", Level::avx, Level::sse2 },
           Case { "sse2", Level::sse2, Level::sse2 }, Case { "", Level::avx2, Level::avx2 }, Case { "avx", Level::avx2, Level::avx2 },
           Case { "sse2 ", Level::avx, Level::avx } })
        EXPECT_EQ (InstructionSet::allowedBy (c.setting, c.detected), c.allowed) << (c.setting != nullptr ? c.setting : "unset");

    // This process's own setting (the test command runs the suite both ways).
    EXPECT_EQ (InstructionSet::widest(), InstructionSet::allowedBy (std::getenv ("QUORVEL_SIMD"), InstructionSet::detected()));
}

TEST (InstructionSet, HoldingToTheBaselineReachesEveryDispatch)
{
    // Read before any hold begins, so it is the process's own level. With avx2 here, a dispatch
    // whose widest code is avx must report avx; with sse2, all must report sse2.
    const auto widest = InstructionSet::widest();
    for (const auto& d : dispatches())
    {
        SCOPED_TRACE (d.name);
        EXPECT_EQ (d.chosen(), std::min (widest, d.widestCode));
        {
            const InstructionSet::ScopedBaseline baseline;
            EXPECT_EQ (d.chosen(), Level::sse2);
            {
                // Ending an inner hold must not release the outer one, which the check after this
                // block confirms.
                const InstructionSet::ScopedBaseline nested;
                EXPECT_EQ (d.chosen(), Level::sse2);
            }
            EXPECT_EQ (d.chosen(), Level::sse2);
        }
        EXPECT_EQ (d.chosen(), std::min (widest, d.widestCode));
    }
}

// The Tape and Tube curves on SSE2 pairs and on AVX2 quads run the same
// operations in the same order, so full-drive noise, which reaches both of
// tanh's reductions and its limits, comes out with the same bits.
TEST (InstructionSet, SaturatorCurvesGiveTheSameBitsOnTheBaseline)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> inLeft (3000), inRight (3000);
    for (size_t n = 0; n < inLeft.size(); ++n)
    {
        inLeft[n] = noise (rng);
        inRight[n] = 0.3 * noise (rng);
    }

    for (const auto style : { SaturationStyle::Tape, SaturationStyle::Tube })
        for (const double driveDb : { 3.0, 24.0 })
        {
            SCOPED_TRACE (testing::Message() << "style " << static_cast<int> (style) << ", drive " << driveDb << " dB");
            const auto run = [&] (bool baseline)
            {
                // The optional makes the hold conditional yet keeps it until the lambda returns.
                // It comes before the saturator so that prepare and processing both run under it.
                std::optional<InstructionSet::ScopedBaseline> held;
                if (baseline)
                    held.emplace();
                BandSaturator s;
                s.prepare (48000.0);
                s.setParameters (2500.0, 0.5, driveDb, 1.0, static_cast<int> (style), true);
                EXPECT_TRUE (! baseline || ! s.curveRunsFourWide());
                // Left and right lie end to end in one vector, which processChunk overwrites in
                // place through a pointer to each half.
                std::vector<double> out = inLeft;
                out.insert (out.end(), inRight.begin(), inRight.end());
                s.processChunk (out.data(), out.data() + inLeft.size(), static_cast<int> (inLeft.size()));
                return out;
            };
            const auto dispatched = run (false), held = run (true);
            double added = 0.0;
            // Shows that the curve really altered the left channel; if the saturator passed its
            // input through, the bit comparison below would hold without testing anything.
            for (size_t n = 0; n < inLeft.size(); ++n)
                added = std::max (added, std::abs (dispatched[n] - inLeft[n]));
            ASSERT_GT (added, 1.0e-3);
            // Comparing bits instead of values also tells 0.0 from -0.0, and lets identical NaNs
            // match.
            for (size_t n = 0; n < dispatched.size(); ++n)
                ASSERT_EQ (std::bit_cast<std::uint64_t> (dispatched[n]), std::bit_cast<std::uint64_t> (held[n])) << n;
        }
}
