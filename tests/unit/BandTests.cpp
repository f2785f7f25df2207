// When a band redesigns, glides or snaps, measured on the band itself.
#include "dsp/Band.h"
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
Band preparedBand (double fs, const BandParams& p)
{
    Band band;
    band.prepare (fs);
    band.setSettings (p);
    band.redesign (true);
    // Give the filters some memory.
    for (int n = 0; n < 64; ++n)
    {
        double l = std::sin (0.1 * n), r = std::cos (0.1 * n);
        band.process (l, r);
    }
    return band;
}
} // namespace

TEST (Band, UnchangedSettingsCauseNoRedesign)
{
    BandParams p;
    p.gain = 6.0;
    auto band = preparedBand (48000.0, p);
    band.mainLeft[0].tb0 = 42.0;
    band.setSettings (p);
    EXPECT_EQ (band.mainLeft[0].tb0, 42.0);

    p.gain = 6.5;
    band.setSettings (p);
    EXPECT_NE (band.mainLeft[0].tb0, 42.0);
}

TEST (Band, OtherChangesGlideAndStructureChangesSnap)
{
    struct Case
    {
        const char* name;
        std::function<void (BandParams&)> change;
        bool snaps;
    };
    const Case cases[] { { "frequency", [] (BandParams& p) { p.freq = 2000.0; }, false },
                         { "gain", [] (BandParams& p) { p.gain = -3.0; }, false },
                         { "placement",
                           [] (BandParams& p)
                           {
                               p.placement = Placement::Mid;
                               p.q = 3.0;
                           },
                           false },
                         { "type", [] (BandParams& p) { p.type = FilterType::LowShelf; }, true },
                         { "slope", [] (BandParams& p) { p.slope = 9; }, true },
                         { "analog", [] (BandParams& p) { p.analog = true; }, true } };

    for (const double fs : { 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << fs);
            BandParams p;
            p.gain = 6.0;
            auto band = preparedBand (fs, p);
            const auto before = band.mainLeft[0];
            c.change (p);
            band.setSettings (p);
            const auto& after = band.mainLeft[0];

            if (c.snaps)
            {
                EXPECT_TRUE (after.isSettled());
                EXPECT_TRUE (band.mainRight[0].isSettled());
                EXPECT_EQ (after.s1, 0.0);
                EXPECT_EQ (band.mainRight[0].s2, 0.0);
                continue;
            }

            ASSERT_FALSE (after.isSettled());
            EXPECT_EQ (after.s1, before.s1);
            EXPECT_EQ (after.b0, before.b0);

            // One sample moves each coefficient by the glide factor's share of the distance.
            const double g = std::exp (-1.0 / (0.01 * fs));
            const auto start = band.mainLeft[0];
            double l = 0.0, r = 0.0;
            band.process (l, r);
            const auto& moved = band.mainLeft[0];
            EXPECT_NEAR ((moved.b0 - start.b0) / (start.tb0 - start.b0), g, 1.0e-6);
            EXPECT_NEAR ((moved.a1 - start.a1) / (start.ta1 - start.a1), g, 1.0e-6);

            // ... and reaches the targets exactly within a few samples.
            int samples = 1;
            while (! (band.mainLeft[0].isSettled() && band.mainRight[0].isSettled()) && samples < 100)
            {
                band.process (l, r);
                ++samples;
            }
            EXPECT_LE (samples, 12);
        }
}

TEST (Band, AuditionOfADisabledBandIsSilentAndAnEmptyCascadePasses)
{
    BandParams p;
    p.type = FilterType::AllPass;
    auto band = preparedBand (48000.0, p);
    double l = 0.3, r = -0.7;
    band.processAudition (l, r, 2.0);
    EXPECT_EQ (l, 0.6);
    EXPECT_EQ (r, -1.4);

    p.enabled = false;
    band.setSettings (p);
    l = 0.3;
    r = -0.7;
    band.processAudition (l, r, 1.0);
    EXPECT_EQ (l, 0.0);
    EXPECT_EQ (r, 0.0);
}

// A band taken through a chain of changes, a field or a few at a time, holds
// in every part what its settings ask for: the audition cascades (designed
// only when heard) against their design functions, and the side chain, the
// dynamics' time constants and the saturator against a band given the same
// settings at once.
TEST (Band, EveryPartFollowsAChainOfChanges)
{
    const std::function<void (BandParams&)> changes[] {
        [] (BandParams& p) { p.freq = 2500.0; },
        [] (BandParams& p)
        {
            p.gain = -9.0;
            p.q = 4.0;
        },
        [] (BandParams& p)
        {
            p.type = FilterType::LowCut;
            p.slope = 9;
        },
        [] (BandParams& p) { p.freq = 300.0; },
        [] (BandParams& p)
        {
            p.scFilter = true;
            p.scHigh = 3000.0;
        },
        [] (BandParams& p) { p.scLow = 150.0; },
        [] (BandParams& p)
        {
            p.dynMode = DynamicMode::Manual;
            p.dynAttack = 3.0;
        },
        [] (BandParams& p) { p.dynRelease = 400.0; },
        [] (BandParams& p)
        {
            p.type = FilterType::HighShelf;
            p.gain = 5.0;
        },
        [] (BandParams& p)
        {
            p.sat = true;
            p.satDrive = 12.0;
            p.satMix = 0.4;
        },
        [] (BandParams& p)
        {
            p.q = 0.5;
            p.satStyle = SaturationStyle::Fold;
        },
    };

    const double fs = 48000.0;
    BandParams p;
    p.gain = 6.0;
    auto band = preparedBand (fs, p);
    for (size_t i = 0; i < std::size (changes); ++i)
    {
        SCOPED_TRACE (i);
        changes[i](p);
        band.setSettings (p);
        // Heard after every other change, so that some changes pile up unheard.
        if (i % 2 == 1)
            continue;

        const int m = auditionSectionCount (p);
        std::vector<BiquadSection> expected (static_cast<size_t> (m));
        for (int k = 0; k < m; ++k)
        {
            auto& s = expected[static_cast<size_t> (k)];
            designAuditionSection (s, p, fs, k, designFrequency (p.freq, fs), effectiveQ (p));
            s.snapToTarget();
        }
        for (auto* cascade : { &band.auditionLeft, &band.auditionRight })
            for (auto& s : *cascade)
                s.clearState();
        for (int n = 0; n < 64; ++n)
        {
            double l = n == 0 ? 1.0 : 0.0, r = 0.5 * l, e = l;
            band.processAudition (l, r, 1.0);
            for (auto& s : expected)
                e = s.process (e);
            ASSERT_EQ (l, e) << n;
            ASSERT_EQ (r, 0.5 * e) << n;
        }

        Band fresh;
        fresh.prepare (fs);
        fresh.setSettings (p);
        ASSERT_EQ (band.sideChainFilter.size(), fresh.sideChainFilter.size());
        for (size_t k = 0; k < band.sideChainFilter.size(); ++k)
        {
            EXPECT_EQ (band.sideChainFilter[k].b0, fresh.sideChainFilter[k].b0);
            EXPECT_EQ (band.sideChainFilter[k].a1, fresh.sideChainFilter[k].a1);
        }
        EXPECT_EQ (band.dynamics.attackCoef, fresh.dynamics.attackCoef);
        EXPECT_EQ (band.dynamics.releaseCoef, fresh.dynamics.releaseCoef);
        EXPECT_EQ (band.dynamics.autoMode, fresh.dynamics.autoMode);
        EXPECT_EQ (band.saturator.centre, fresh.saturator.centre);
        EXPECT_EQ (band.saturator.width, fresh.saturator.width);
        EXPECT_EQ (band.saturator.drive, fresh.saturator.drive);
        EXPECT_EQ (band.saturator.mix, fresh.saturator.mix);
        EXPECT_EQ (band.saturator.style, fresh.saturator.style);
    }
}
