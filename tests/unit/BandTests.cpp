// When a band redesigns, glides or snaps, measured on the band itself.
#include "dsp/Band.h"
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Frequency, gain and Q glide as a design: every glideStep samples the band
// is designed anew at settings a further share of the way there (frequency
// and Q as ratios, gain in dB, a 10 ms time constant), and its coefficients
// follow each design within a few samples; the glide ends on the settings'
// own design exactly. Type, slope and analog snap and clear the memory.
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
            const BandParams old = band.settings;
            const auto before = band.mainLeft[0];
            c.change (p);
            band.setSettings (p);
            const auto& after = band.mainLeft[0];

            if (c.snaps)
            {
                EXPECT_FALSE (band.designGliding);
                EXPECT_TRUE (after.isSettled());
                EXPECT_TRUE (band.mainRight[0].isSettled());
                EXPECT_EQ (after.s1, 0.0);
                EXPECT_EQ (band.mainRight[0].s2, 0.0);
                continue;
            }

            // Nothing moves until the glide's first step.
            ASSERT_TRUE (band.designGliding);
            EXPECT_EQ (after.s1, before.s1);
            EXPECT_EQ (after.tb0, before.tb0);
            EXPECT_EQ (after.ta1, before.ta1);

            // One step: the design a share 1 - e^(-16 / (0.01 fs)) of the way.
            band.advanceGlide (Band::glideStep);
            const double moved = 1.0 - std::exp (-Band::glideStep / (0.01 * fs));
            const auto expect = [moved] (double from, double to) { return from + (to - from) * moved; };
            EXPECT_NEAR (std::log (band.design.freq), expect (std::log (old.freq), std::log (p.freq)), 1.0e-12);
            EXPECT_NEAR (std::log (band.design.q), expect (std::log (old.q), std::log (p.q)), 1.0e-12);
            EXPECT_NEAR (band.design.gain, expect (old.gain, p.gain), 1.0e-12);
            BiquadSection step;
            designBandSection (step, band.design, fs, 0, designFrequency (band.design.freq, fs), effectiveQ (band.design),
                               band.design.gain);
            EXPECT_EQ (band.mainLeft[0].tb0, step.tb0);
            EXPECT_EQ (band.mainLeft[0].ta2, step.ta2);

            // The coefficients follow each step as the per-sample glide has them.
            const double g = std::exp (-1.0 / (0.01 * fs));
            const auto start = band.mainLeft[0];
            double l = 0.0, r = 0.0;
            band.process (l, r);
            EXPECT_NEAR ((band.mainLeft[0].b0 - start.b0) / (start.tb0 - start.b0), g, 1.0e-6);

            // The glide lasts about as long as its time constant says, and
            // ends on the settings' design.
            int steps = 1;
            while (band.designGliding && steps < 10000)
            {
                band.advanceGlide (Band::glideStep);
                ++steps;
            }
            // It ends with a step no larger than a change that takes effect at once.
            const double timeConstants = std::max ({ std::log (std::abs (std::log (p.freq / old.freq)) / Band::jumpLogFreq),
                                                     std::log (std::abs (std::log (p.q / old.q)) / Band::jumpLogQ),
                                                     std::log (std::abs (p.gain - old.gain) / Band::jumpGain) });
            EXPECT_NEAR (steps, timeConstants * 0.01 * fs / Band::glideStep, 1.0);
            EXPECT_TRUE (band.design == band.settings);
            BiquadSection settled;
            designBandSection (settled, p, fs, 0, designFrequency (p.freq, fs), effectiveQ (p), p.gain);
            EXPECT_EQ (band.mainLeft[0].tb0, settled.tb0);
            EXPECT_EQ (band.mainRight[0].ta1, settled.ta1);
        }
}

// A band without memory has nothing to ring with: a change designs the new
// settings at once.
TEST (Band, ChangesToASilentBandTakeEffectAtOnce)
{
    Band band;
    band.prepare (48000.0);
    BandParams p;
    p.gain = 6.0;
    band.setSettings (p);
    p.freq = 20.0;
    p.gain = -12.0;
    band.setSettings (p);
    EXPECT_FALSE (band.designGliding);
    BiquadSection expected;
    designBandSection (expected, p, 48000.0, 0, designFrequency (p.freq, 48000.0), effectiveQ (p), p.gain);
    EXPECT_EQ (band.mainLeft[0].tb0, expected.tb0);
    EXPECT_EQ (band.mainLeft[0].ta1, expected.ta1);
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
        // The saturation band-pass moves with the band's design, and so
        // arrives where a fresh band's is once the glide is over.
        while (band.designGliding)
            band.advanceGlide (Band::glideStep);
        EXPECT_EQ (band.saturator.centre, fresh.saturator.centre);
        EXPECT_EQ (band.saturator.width, fresh.saturator.width);
        EXPECT_EQ (band.saturator.drive, fresh.saturator.drive);
        EXPECT_EQ (band.saturator.mix, fresh.saturator.mix);
        EXPECT_EQ (band.saturator.style, fresh.saturator.style);
    }
}
