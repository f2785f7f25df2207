// When a band redesigns, glides or snaps, measured on the band itself.
#include "dsp/Band.h"
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
                         { "placement", [] (BandParams& p) { p.placement = Placement::Mid; p.q = 3.0; }, false },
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
