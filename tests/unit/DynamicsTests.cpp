#include "TestProcessor.h"

#include "dsp/Band.h"
#include "dsp/DynamicGainDesign.h"
#include "dsp/FastMath.h"
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;
constexpr double toneHz = 1000.0; // 48 samples per period
constexpr float toneAmplitude = 0.1f;

double dbOf (double ratio) { return 20.0 * std::log10 (ratio); }

// Band 0 as a Bell at 1 kHz (0 dB, Q 1) with dynamics; a 1 kHz tone on the
// main input measures the band's gain, which at the Bell's centre is exactly
// the static gain plus the dynamic offset. The side chain, when given, is
// the same value on channels 2 and 3 of a stereo "Sidechain" bus.
struct DynamicRig
{
    TestProcessor tp { fs, 512 };
    juce::AudioBuffer<float> buffer;
    float toneScale = 1.0f;

    explicit DynamicRig (bool sideChainBus = false)
    {
        if (sideChainBus)
        {
            auto layout = tp.processor->getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            EXPECT_TRUE (tp.processor->setBusesLayout (layout));
            tp.processor->prepareToPlay (fs, 512);
        }
        tp.setBand (0, "enabled", 1.0f);
        tp.setBand (0, "freq", 1000.0f);
        tp.setBand (0, "q", 1.0f);
    }

    void band (const char* suffix, float value) { tp.setBand (0, suffix, value); }

    // Runs n samples of the tone (times toneScale) and the side chain.
    void run (int n, std::function<float (int)> sideChain = {}, int start = 0)
    {
        buffer.setSize (sideChain ? 4 : 2, n);
        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            const auto x = static_cast<float> (toneScale * toneAmplitude * std::sin (2.0 * pi * toneHz * t / fs));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            if (sideChain)
            {
                buffer.setSample (2, i, sideChain (t));
                buffer.setSample (3, i, sideChain (t));
            }
        }
        tp.process (buffer);
    }

    // The band's gain in dB over the whole periods centred at sample i of the last run.
    double gainAt (int i, int channel = 0, int periods = 1) const
    {
        const int half = 24 * periods;
        double energy = 0.0;
        for (int j = i - half; j < i + half; ++j)
            energy += std::pow (buffer.getSample (channel, j), 2.0);
        const double amplitude = std::sqrt (2.0 * energy / (2 * half));
        return dbOf (amplitude / (toneScale * toneAmplitude));
    }

    double settledGain (int channel = 0) const { return gainAt (buffer.getNumSamples() - 2400, channel, 50); }
};

} // namespace

// Manual mode with equal attack and release is a plain one-pole follower, so
// a sine's envelope settles at its rectified mean 2A/pi; a Left band hears
// its input averaged with 0, 6 dB lower. With "scfilter" off the detector
// hears the band's static filter: a +6 dB Bell hears its centre 6 dB up.
// The threshold sits on its 0.1 dB grid and the tone is scaled to put the
// input's envelope where each case wants it.
TEST (DynamicEq, KneeOfTheBandsOwnSignal)
{
    const double threshold = -30.0;
    struct Case
    {
        bool left;
        float staticGain, range;
        double levelOverThreshold, expectedGain;
    };
    for (const auto& c :
         { Case { false, 0.0f, 12.0f, 0.0, 6.0 }, Case { false, 0.0f, 12.0f, 6.0, 12.0 }, Case { false, 0.0f, 12.0f, -6.0, 0.0 },
           Case { false, 0.0f, -12.0f, 0.0, -6.0 }, Case { false, 0.0f, -12.0f, 6.0, -12.0 }, Case { false, 0.0f, -12.0f, 3.0, -9.0 },
           Case { false, 0.0f, -12.0f, 10.0, -12.0 }, Case { false, 0.0f, -12.0f, -9.0, 0.0 }, Case { false, 6.0f, -12.0f, -6.0, 0.0 },
           Case { true, 0.0f, 12.0f, 0.0, 6.0 } })
    {
        SCOPED_TRACE (std::to_string (c.left) + " " + std::to_string (c.range) + " " + std::to_string (c.levelOverThreshold));
        DynamicRig rig;
        const double envelopePerScale = 2.0 * toneAmplitude / pi * (c.left ? 0.5 : 1.0);
        rig.toneScale = static_cast<float> (std::pow (10.0, (threshold + c.levelOverThreshold) / 20.0) / envelopePerScale);
        rig.band ("placement", c.left ? 1.0f : 0.0f);
        rig.band ("gain", c.staticGain);
        rig.band ("dynmode", 2.0f);
        rig.band ("dynattack", 30.0f);
        rig.band ("dynrelease", 30.0f);
        rig.band ("dynrange", c.range);
        rig.band ("dynthresh", static_cast<float> (threshold));
        rig.run (24000);
        EXPECT_NEAR (rig.settledGain(), c.expectedGain, 0.05);
        if (c.left)
        {
            EXPECT_NEAR (rig.settledGain (1), 0.0, 1.0e-4);
        }
    }
}

// A constant side-chain level gives the envelope exactly, in both modes.
TEST (DynamicEq, KneeOfASteadySideChainInBothModes)
{
    const double threshold = -30.0;
    for (const float mode : { 1.0f, 2.0f })
        for (const auto& [over, expected] : { std::pair { 0.0, -4.0 }, std::pair { 6.0, -8.0 }, std::pair { -6.0, 0.0 },
                                              std::pair { -3.0, -2.0 }, std::pair { 4.5, -7.0 } })
        {
            SCOPED_TRACE (std::to_string (mode) + " " + std::to_string (over));
            DynamicRig rig (true);
            rig.band ("dynmode", mode);
            rig.band ("dynextsc", 1.0f);
            rig.band ("dynrange", -8.0f);
            rig.band ("dynthresh", static_cast<float> (threshold));
            const double level = std::pow (10.0, (threshold + over) / 20.0);
            rig.run (3 * 48000, [level] (int) { return static_cast<float> (level); });
            EXPECT_NEAR (rig.settledGain(), expected, 0.02);
        }
}

TEST (DynamicEq, ZeroRangeNeverChangesTheBand)
{
    std::vector<float> reference;
    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        DynamicRig rig;
        rig.band ("gain", 4.0f);
        rig.band ("dynmode", mode);
        rig.band ("dynthresh", -60.0f);
        rig.toneScale = 8.0f;
        rig.run (9600);
        const auto* out = rig.buffer.getReadPointer (0);
        if (reference.empty())
            reference.assign (out, out + rig.buffer.getNumSamples());
        else
            EXPECT_TRUE (std::equal (reference.begin(), reference.end(), out)) << mode;
    }
}

TEST (DynamicEq, SwitchingOffLetsTheOffsetDecay)
{
    DynamicRig rig;
    rig.band ("dynmode", 1.0f);
    rig.band ("dynrange", 10.0f);
    rig.band ("dynthresh", -60.0f);
    rig.run (24000);
    ASSERT_NEAR (rig.settledGain(), 10.0, 0.02);

    rig.band ("dynmode", 0.0f);
    rig.run (4800, {}, 24000);
    // 0.98 per sample: about -0.4 dB/ms at first, 0.005 dB left well within 100 ms.
    EXPECT_LT (rig.gainAt (48), 9.5);
    EXPECT_NEAR (rig.settledGain(), 0.0, 0.01);
}

// The side chain steps from 5 dB below the threshold to 5 dB above, then
// closes. Inside the knee the offset is (20 log10 e - T)/12 + 1/2 times the
// range, so the band's gain gives back the envelope e: it rises as
// e = c2 - (c2 - c1) exp (-t/attack) and falls by 8.686 dB per release time.
TEST (DynamicEq, ManualAttackAndReleaseFollowTheirTimes)
{
    const double threshold = -30.0, range = -12.0, attackMs = 100.0, releaseMs = 400.0;
    const double c1 = std::pow (10.0, (threshold - 5.0) / 20.0), c2 = std::pow (10.0, (threshold + 5.0) / 20.0);
    DynamicRig rig (true);
    rig.band ("dynmode", 2.0f);
    rig.band ("dynextsc", 1.0f);
    rig.band ("dynrange", static_cast<float> (range));
    rig.band ("dynthresh", static_cast<float> (threshold));
    rig.band ("dynattack", static_cast<float> (attackMs));
    rig.band ("dynrelease", static_cast<float> (releaseMs));

    const int step = 96000, close = 144000;
    rig.run (192000, [=] (int t) { return static_cast<float> (t < step ? c1 : t < close ? c2 : 0.0); });
    const auto envelopeAt = [&] (int i) { return std::pow (10.0, (threshold + 12.0 * (rig.gainAt (i) / range - 0.5)) / 20.0); };

    // Pairs of instants, so the offset smoothing's lag of about 1 ms cancels.
    const auto remaining = [&] (int ms) { return c2 - envelopeAt (step + ms * 48); };
    for (const auto& [from, to] : { std::pair { 30, 100 }, std::pair { 100, 200 } })
        EXPECT_NEAR ((to - from) / std::log (remaining (from) / remaining (to)) / attackMs, 1.0, 0.02) << from;

    const int t1 = close + 4800, t2 = close + 19200; // 100 and 400 ms after closing
    const double fall = dbOf (envelopeAt (t1) / envelopeAt (t2));
    EXPECT_NEAR (fall / 8.686, (t2 - t1) / (releaseMs * 48.0), 0.02);
}

// The Auto mode ignores attack and release: it releases with the average of
// 50 ms and 500 ms followers (time constant -1/ln((r50 + r500)/2), 90.9 ms)
// after a steady level, and with 50 ms after a short burst, while the fast
// follower exceeds twice the slow one.
TEST (DynamicEq, AutoReleaseDependsOnTheMaterial)
{
    const double threshold = -30.0, range = -12.0;
    const double r50 = std::exp (-1.0 / (0.05 * fs)), r500 = std::exp (-1.0 / (0.5 * fs));
    const double averageMs = -1.0 / std::log ((r50 + r500) * 0.5) / 48.0;
    const double high = std::pow (10.0, (threshold + 5.0) / 20.0);

    struct Case
    {
        int onset;
        double expectedMs;
        int fromMs, toMs;
    };
    for (const auto& c : { Case { 0, averageMs, 20, 100 }, Case { 96000 - 960, 50.0, 10, 50 } })
    {
        DynamicRig rig (true);
        rig.band ("dynmode", 1.0f);
        rig.band ("dynextsc", 1.0f);
        rig.band ("dynrange", static_cast<float> (range));
        rig.band ("dynthresh", static_cast<float> (threshold));
        rig.band ("dynattack", 0.1f);
        rig.band ("dynrelease", 1.0f);
        const int close = 96000;
        rig.run (close + 9600, [=] (int t) { return static_cast<float> (t >= c.onset && t < close ? high : 0.0); });
        const auto envelopeDb = [&] (int ms) { return threshold + 12.0 * (rig.gainAt (close + ms * 48) / range - 0.5); };
        const double tauMs = 8.686 * (c.toMs - c.fromMs) / (envelopeDb (c.fromMs) - envelopeDb (c.toMs));
        EXPECT_NEAR (tauMs / c.expectedMs, 1.0, 0.03) << c.onset;
    }
}

// The band listens to a side-chain tone; the main tone is quiet and steady.
// Without a side-chain bus an external detector hears silence.
TEST (DynamicEq, ExternalSideChainDrivesTheBand)
{
    struct Case
    {
        bool external, sideChainBus;
        float sideChainLevel;
        double expected;
    };
    for (const auto& c : { Case { true, true, 0.5f, -10.0 }, Case { true, true, 0.0f, 0.0 }, Case { true, false, 0.0f, 0.0 },
                           Case { false, false, 0.0f, -10.0 } })
    {
        DynamicRig rig (c.sideChainBus);
        rig.band ("dynmode", 2.0f);
        rig.band ("dynextsc", c.external ? 1.0f : 0.0f);
        rig.band ("dynrange", -10.0f);
        rig.band ("dynthresh", -40.0f);
        const float level = c.sideChainLevel;
        std::function<float (int)> sideChain;
        if (c.sideChainBus)
            sideChain = [level] (int t) { return static_cast<float> (level * std::sin (2.0 * pi * 3000.0 * t / fs)); };
        rig.run (24000, sideChain);
        EXPECT_NEAR (rig.settledGain(), c.expected, 0.02) << c.external << c.sideChainBus << c.sideChainLevel;
    }
}

// A side-chain tone at 100 Hz or 5 kHz, 12 dB or more above the threshold;
// with "scfilter" the detector hears only 2 kHz to 8 kHz, and the 100 Hz
// tone drops about 52 dB, far below it.
TEST (DynamicEq, SideChainFilterBandLimitsTheDetector)
{
    struct Case
    {
        bool filter;
        double toneHz;
        double expected;
    };
    for (const auto& c : { Case { false, 100.0, -10.0 }, Case { true, 100.0, 0.0 }, Case { true, 5000.0, -10.0 } })
    {
        DynamicRig rig (true);
        rig.band ("dynmode", 2.0f);
        rig.band ("dynextsc", 1.0f);
        rig.band ("scfilter", c.filter ? 1.0f : 0.0f);
        rig.band ("scflo", 2000.0f);
        rig.band ("scfhi", 8000.0f);
        rig.band ("dynrange", -10.0f);
        rig.band ("dynthresh", -36.0f);
        const double f = c.toneHz;
        rig.run (24000, [f] (int t) { return static_cast<float> (0.1 * std::sin (2.0 * pi * f * t / fs)); });
        EXPECT_NEAR (rig.settledGain(), c.expected, 0.05) << c.filter << " " << c.toneHz;
    }
}

// Low-pass above the high-pass: "scfhi" limited to (fL + 1) .. 0.49 fs.
TEST (DynamicEq, SideChainFilterCornersAreLimited)
{
    struct Case
    {
        double low, high, expectedLow, expectedHigh;
    };
    for (const auto& c : { Case { 200.0, 5000.0, 200.0, 5000.0 }, Case { 5000.0, 300.0, 5000.0, 5001.0 }, Case { 5.0, 1.0, 20.0, 21.0 },
                           Case { 30000.0, 40000.0, 23520.0, 23520.0 } })
    {
        Band band;
        band.prepare (fs);
        BandParams p;
        p.scFilter = true;
        p.scLow = c.low;
        p.scHigh = c.high;
        band.setSettings (p);
        ASSERT_EQ (band.sideChainFilter.size(), 2u);
        BiquadSection hp, lp;
        designHighPass (hp, fs, c.expectedLow, 0.707);
        designLowPass (lp, fs, c.expectedHigh, 0.707);
        for (const auto& [s, e] : { std::pair { &band.sideChainFilter[0], &hp }, std::pair { &band.sideChainFilter[1], &lp } })
        {
            EXPECT_EQ (s->b0, e->tb0) << c.low << " " << c.high;
            EXPECT_EQ (s->a1, e->ta1) << c.low << " " << c.high;
            EXPECT_EQ (s->a2, e->ta2) << c.low << " " << c.high;
            EXPECT_TRUE (s->isSettled());
        }
    }
}

// A Tilt Shelf of static gain 4 with an offset of +8 is -6 dB / +6 dB shelves.
TEST (DynamicEq, TiltShelfSplitsGainAndOffsetEvenly)
{
    for (const double f : { 100.0, 1000.0, 8000.0 })
    {
        DynamicRig rig (true);
        rig.band ("type", 7.0f);
        rig.band ("gain", 4.0f);
        rig.band ("dynmode", 1.0f);
        rig.band ("dynextsc", 1.0f);
        rig.band ("dynrange", 8.0f);
        rig.band ("dynthresh", -60.0f);
        rig.buffer.setSize (4, 24000);
        for (int t = 0; t < 24000; ++t)
        {
            const auto x = static_cast<float> (toneAmplitude * std::sin (2.0 * pi * f * t / fs));
            for (int ch = 0; ch < 4; ++ch)
                rig.buffer.setSample (ch, t, ch < 2 ? x : 0.5f);
        }
        rig.tp.process (rig.buffer);

        BiquadSection low, highShelf;
        designLowShelf (low, fs, 1000.0, 1.0, -6.0);
        designHighShelf (highShelf, fs, 1000.0, 1.0, 6.0);
        const double expected = dbOf (magnitudeAt (low, f, fs) * magnitudeAt (highShelf, f, fs));
        double energy = 0.0;
        for (int t = 24000 - 9600; t < 24000; ++t)
            energy += std::pow (rig.buffer.getSample (0, t), 2.0);
        EXPECT_NEAR (dbOf (std::sqrt (2.0 * energy / 9600.0) / toneAmplitude), expected, 0.02) << f;
    }
}

// Cuts, notches, band-passes and all-passes run the detector but keep their filter.
TEST (DynamicEq, FixedShapesIgnoreTheOffset)
{
    for (const float type : { 2.0f, 4.0f, 5.0f, 6.0f, 9.0f })
    {
        std::vector<float> reference;
        for (const float mode : { 0.0f, 1.0f })
        {
            DynamicRig rig;
            rig.band ("type", type);
            rig.band ("dynmode", mode);
            rig.band ("dynrange", 24.0f);
            rig.band ("dynthresh", -60.0f);
            rig.toneScale = 5.0f;
            rig.run (9600);
            const auto* out = rig.buffer.getReadPointer (0);
            if (reference.empty())
                reference.assign (out, out + rig.buffer.getNumSamples());
            else
                EXPECT_TRUE (std::equal (reference.begin(), reference.end(), out)) << type;
        }
    }
}

// The redesign with hoisted trigonometry matches the band's full design.
TEST (DynamicEq, GainRedesignMatchesTheBandDesign)
{
    struct Case
    {
        FilterType type;
        bool analog, gainQ;
        double freq, q;
    };
    for (const auto& c :
         { Case { FilterType::Bell, false, false, 1000.0, 1.0 }, Case { FilterType::Bell, true, false, 80.0, 4.0 },
           Case { FilterType::Bell, false, true, 12000.0, 0.3 }, Case { FilterType::LowShelf, false, false, 200.0, 0.7 },
           Case { FilterType::LowShelf, true, false, 200.0, 3.0 }, Case { FilterType::HighShelf, false, false, 5000.0, 1.4 },
           Case { FilterType::HighShelf, true, false, 30000.0, 0.1 }, Case { FilterType::TiltShelf, false, false, 700.0, 0.2 },
           Case { FilterType::FlatTilt, true, false, 700.0, 5.0 } })
    {
        BandParams p;
        p.type = c.type;
        p.analog = c.analog;
        p.gainQ = c.gainQ;
        p.freq = c.freq;
        p.q = c.q;
        p.gain = 5.0;
        p.analogAtten = 6.0;
        DynamicGainDesign design;
        design.prepare (p, fs);
        const int n = sectionCount (p);
        for (const double g : { -35.0, -3.0, 0.0, 0.01, 11.5, 40.0 })
        {
            std::vector<BiquadSection> fast (static_cast<size_t> (n)), full (static_cast<size_t> (n));
            for (int k = 0; k < n; ++k)
                designBandSection (fast[static_cast<size_t> (k)], p, fs, k, designFrequency (p.freq, fs), effectiveQ (p), p.gain);
            design.design (fast, g);
            for (int k = 0; k < n; ++k)
            {
                auto& e = full[static_cast<size_t> (k)];
                designBandSection (e, p, fs, k, designFrequency (p.freq, fs), effectiveQ (p), g);
                const auto& a = fast[static_cast<size_t> (k)];
                for (const auto& [x, y] :
                     { std::pair { a.tb0, e.tb0 }, { a.tb1, e.tb1 }, { a.tb2, e.tb2 }, { a.ta1, e.ta1 }, { a.ta2, e.ta2 } })
                    ASSERT_NEAR (x, y, 1.0e-12 * std::max (1.0, std::abs (y))) << static_cast<int> (c.type) << " " << g << " " << k;
            }
        }
    }
}

// The band's own exponential and logarithm against the library's, the same
// in either lane of a pair; and the knee they feed against its dB formula.
TEST (DynamicEq, OwnExpAndLogStayWithinTheirTolerance)
{
    std::mt19937 gen (5);
    std::uniform_real_distribution<double> exponent (-40.0, 40.0), decades (-13.0, 3.0);
    for (int i = 0; i < 100000; ++i)
    {
        const double x = exponent (gen), y = std::pow (10.0, decades (gen));
        ASSERT_NEAR (FastMath::exp (x), std::exp (x), 4.5e-16 * std::exp (x)) << x;
        ASSERT_NEAR (FastMath::log (y), std::log (y), 1.0e-15 * std::max (1.0, std::abs (std::log (y)))) << y;
        const auto e = FastMath::exp (StereoPair::of (x, -x)), l = FastMath::log (StereoPair::of (y, 1.0 / y));
        ASSERT_TRUE (e.left() == FastMath::exp (x) && e.right() == FastMath::exp (-x)) << x;
        ASSERT_TRUE (l.left() == FastMath::log (y) && l.right() == FastMath::log (1.0 / y)) << y;
    }
    EXPECT_EQ (FastMath::exp (0.0), 1.0);
    EXPECT_EQ (FastMath::log (1.0), 0.0);
    EXPECT_TRUE (std::isfinite (FastMath::exp (1.0e6)) && FastMath::exp (-1.0e6) >= 0.0);

    BandDynamics d;
    d.setParameters (10.0, 100.0, DynamicMode::Manual, fs);
    d.setThreshold (-24.0);
    for (double level = -29.9; level < -18.0; level += 0.37)
    {
        d.envelope = std::pow (10.0, level / 20.0);
        const double expected = ((20.0 * std::log10 (d.envelope + 1.0e-12) + 24.0) / 12.0 + 0.5) * 9.0;
        EXPECT_NEAR (d.follow (d.envelope, 9.0), expected, 1.0e-12) << level;
    }
}

TEST (DynamicEq, TimeCoefficients)
{
    BandDynamics d;
    d.setParameters (10.0, 250.0, DynamicMode::Manual, fs);
    EXPECT_DOUBLE_EQ (d.attackCoef, std::exp (-1.0 / (0.01 * fs)));
    EXPECT_DOUBLE_EQ (d.releaseCoef, std::exp (-1.0 / (0.25 * fs)));
    EXPECT_DOUBLE_EQ (d.fastAttackCoef, std::exp (-1.0 / (0.003 * fs)));
    EXPECT_DOUBLE_EQ (d.fastReleaseCoef, std::exp (-1.0 / (0.05 * fs)));
    EXPECT_DOUBLE_EQ (d.slowCoef, std::exp (-1.0 / (0.5 * fs)));
    EXPECT_FALSE (d.autoMode);

    d.setParameters (0.0, -5.0, DynamicMode::Auto, fs);
    EXPECT_EQ (d.attackCoef, 0.0);
    EXPECT_EQ (d.releaseCoef, 0.0);
    EXPECT_TRUE (d.autoMode);

    // Same times at a new rate: every coefficient follows the rate.
    d.setParameters (10.0, 250.0, DynamicMode::Manual, fs);
    d.setParameters (10.0, 250.0, DynamicMode::Manual, 2.0 * fs);
    EXPECT_DOUBLE_EQ (d.attackCoef, std::exp (-1.0 / (0.02 * fs)));
    EXPECT_DOUBLE_EQ (d.releaseCoef, std::exp (-1.0 / (0.5 * fs)));
    EXPECT_DOUBLE_EQ (d.slowCoef, std::exp (-1.0 / fs));
}

// Random settings for eight bands (fixed seed), full-scale noise on the main
// input and the side chain: the output and every band's memory stay finite.
TEST (DynamicEq, RandomSettingsStayFinite)
{
    static const char* const suffixes[] = { "freq",     "gain",     "q",         "type",      "slope",      "placement",
                                            "dynmode",  "dynrange", "dynthresh", "dynattack", "dynrelease", "dynextsc",
                                            "scfilter", "scflo",    "scfhi",     "gainq",     "analog",     "anatten",
                                            "sat",      "satdrive", "satmix",    "satstyle" };
    std::mt19937 rng (20240601);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    TestProcessor tp (fs, 256);
    juce::AudioBuffer<float> buffer (4, 2048);

    for (int round = 0; round < 12; ++round)
    {
        for (int b = 0; b < 8; ++b)
        {
            tp.setBand (b, "enabled", 1.0f);
            for (const auto* suffix : suffixes)
            {
                auto* p = tp.processor->parameters.getParameter (ParamIDs::bandParamId (b, suffix));
                // Ends of the ranges are the likeliest trouble; draw them often.
                const float u = unit (rng);
                p->setValueNotifyingHost (u < 0.15f ? 0.0f : u > 0.85f ? 1.0f : unit (rng));
            }
        }
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, unit (rng) < 0.5f ? -1.0f : 1.0f);
        tp.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << round;
        for (const auto& band : tp.processor->bands)
        {
            ASSERT_TRUE (band.dynamics.isFinite()) << round;
            ASSERT_TRUE (band.saturator.isFinite()) << round;
        }
    }
}
