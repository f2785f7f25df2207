/*
 * Checks the numbers behind the editor's plot: the summed decibel response of band snapshots, and
 * the analyser display resampled onto the plot's frequency axis. Bands are built from raw filter
 * coefficients whose magnitudes have a closed form, so expected values do not come from the filter
 * design code. The resampling tests feed synthetic displays, ramps and a zigzag, whose output
 * reveals which source position was read and how neighbours were blended.
 */
#include "editor/ResponseCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
// The section count doubles as the write index. Nothing checks it against the array's size, so the
// list must fit the snapshot's sections.
BandSnapshot bandWith (std::initializer_list<BandSnapshot::Coefficients> sections, bool enabled = true, double fs = 48000.0)
{
    BandSnapshot band;
    band.settings.enabled = enabled;
    band.sampleRate = fs;
    for (const auto& s : sections)
        band.sections[static_cast<size_t> (band.numSections++)] = s;
    return band;
}

std::vector<double> curveOf (std::span<const BandSnapshot* const> bands)
{
    std::vector<double> curve;
    for (int j = 0; j < ResponseCurve::numCurvePoints; ++j)
        curve.push_back (computeResponseDb (bands, ResponseCurve::curveFrequency (j)));
    return curve;
}

// Averaging zero: |H| = |cos (pi f / fs)|.
constexpr BandSnapshot::Coefficients averager { 0.5, 0.5, 0.0, 0.0, 0.0 };
// One-pole low-pass y = 0.5 x + 0.5 y[-1]: |H| = 0.5 / |1 - 0.5 e^-jw|.
constexpr BandSnapshot::Coefficients onePole { 0.5, 0.0, 0.0, -0.5, 0.0 };
} // namespace

TEST (ResponseCurve, CurveFrequenciesSpanTwentyHertzToTwentyKilohertz)
{
    EXPECT_DOUBLE_EQ (ResponseCurve::curveFrequency (0), 20.0);
    EXPECT_NEAR (ResponseCurve::curveFrequency (159), 20000.0, 1e-9);
    // Point 53 is a third of the way along 159 steps, so it sits at 20 * 1000^(1/3) = 200 Hz.
    EXPECT_NEAR (ResponseCurve::curveFrequency (53), 20.0 * std::pow (1000.0, 53.0 / 159.0), 1e-9);
}

TEST (ResponseCurve, NeutralBandsGiveZeroEverywhere)
{
    // Its sections are far from flat, so a zero curve proves that the enabled flag is honoured.
    // The other two are enabled but have unity sections or none.
    const auto disabled = bandWith ({ averager, onePole }, false);
    const auto identity = bandWith ({ { 1.0, 0.0, 0.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0, 0.0, 0.0 } });
    const auto empty = bandWith ({});

    std::vector<const BandSnapshot*> allOff (numBands, &disabled);
    for (const auto& bands :
         { allOff, std::vector<const BandSnapshot*> { &identity, &empty, &disabled }, std::vector<const BandSnapshot*> {} })
    {
        const auto curve = curveOf (bands);
        ASSERT_EQ (curve.size(), 160u);
        for (const auto v : curve)
            EXPECT_EQ (v, 0.0);
    }
}

TEST (ResponseCurve, MatchesClosedFormMagnitudes)
{
    for (const double fs : { 44100.0, 96000.0 })
    {
        const auto band = bandWith ({ averager, onePole }, true, fs);
        const BandSnapshot* bands[] { &band };
        for (const double f : { 20.0, 1000.0, 15000.0 })
        {
            const double w = 2.0 * std::numbers::pi * f / fs;
            const double averagerMag = std::abs (std::cos (w / 2.0));
            // |1 - 0.5 e^-jw|^2 expands to 1 + 0.25 - cos w, hence the 1.25. Cascaded sections
            // multiply their magnitudes before the logarithm is taken.
            const double onePoleMag = 0.5 / std::sqrt (1.25 - std::cos (w));
            EXPECT_NEAR (computeResponseDb (bands, f), 20.0 * std::log10 (averagerMag * onePoleMag), 1e-9) << fs << " " << f;
        }
    }
}

TEST (ResponseCurve, IdenticalBandsAddTheirDecibels)
{
    const auto band = bandWith ({ averager, onePole, { 2.0, 0.3, 0.1, -0.2, 0.05 } });
    const auto off = bandWith ({ onePole }, false);
    const BandSnapshot* one[] { &band, &off };
    const BandSnapshot* two[] { &band, &off, &band };

    const auto single = curveOf (one), twice = curveOf (two);
    // Exact equality holds because adding a double to itself only doubles it, and the disabled
    // band in between contributes nothing.
    for (size_t j = 0; j < single.size(); ++j)
        EXPECT_EQ (twice[j], 2.0 * single[j]) << j;
    // Guards against a flat curve, for which the doubling above would hold trivially.
    EXPECT_LT (single.back(), -10.0);
}

TEST (SpectrumResampling, PositionsAtFortyEightKilohertz)
{
    // A ramp whose value is its own index shows each source position directly.
    SpectrumAnalyzer::Display ramp {};
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = static_cast<float> (k);

    const auto values = resampleSpectrum (ramp, 48000.0);
    ASSERT_EQ (values.size(), 512u);
    // The first point, 20 Hz, falls at position -0.5, half a step before the first value, and is
    // held at index 0.
    EXPECT_EQ (values.front(), 0.0);

    for (const int j : { 100, 300, 511 })
    {
        const double f = 20.0 * std::pow (1000.0, j / 511.0);
        // Display values sit at the centres of 512 equal logarithmic steps from 20 Hz to Nyquist,
        // hence the -0.5. For j = 511, f is 20 kHz and the position is 3 / 3.0792 * 512 - 0.5,
        // about 498.3.
        const double expected = std::log10 (f / 20.0) / std::log10 (24000.0 / 20.0) * 512.0 - 0.5;
        EXPECT_NEAR (values[static_cast<size_t> (j)], expected, 2e-3) << j;
    }
    EXPECT_GT (values[511], 498.0);
    EXPECT_LT (values[511], 499.0);

    for (size_t j = 1; j < values.size(); ++j)
        EXPECT_GT (values[j], values[j - 1]) << j;
}

TEST (SpectrumResampling, AboveNyquistTakesTheLastValue)
{
    SpectrumAnalyzer::Display ramp {};
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = -100.0f + 0.1f * static_cast<float> (k);

    const auto values = resampleSpectrum (ramp, 32000.0);
    int clamped = 0;
    for (int j = 0; j < 512; ++j)
    {
        const double f = 20.0 * std::pow (1000.0, j / 511.0);
        // Nyquist is 16 kHz here. Point 494 lies near 15894 Hz, at position 510.99 and so just
        // short of the last value; point 495 lies near 16110 Hz. Points 495 to 511 make the 17
        // clamped ones.
        if (f >= 15999.0)
        {
            EXPECT_EQ (values[static_cast<size_t> (j)], static_cast<double> (ramp.back())) << j;
            ++clamped;
        }
        else
            EXPECT_LT (values[static_cast<size_t> (j)], static_cast<double> (ramp.back())) << j;
    }
    EXPECT_EQ (clamped, 17);
}

TEST (SpectrumResampling, InterpolatesDecibelsLinearly)
{
    // Alternating -80 / -20 dB: a power interpolation would sit near -23 dB
    // half-way, a dB interpolation at -50.
    SpectrumAnalyzer::Display zigzag {};
    for (size_t k = 0; k < zigzag.size(); ++k)
        zigzag[k] = k % 2 == 0 ? -80.0f : -20.0f;

    const auto values = resampleSpectrum (zigzag, 48000.0);
    for (const int j : { 200, 257, 400 })
    {
        const double f = 20.0 * std::pow (1000.0, j / 511.0);
        const double pos = std::log10 (f / 20.0) / std::log10 (1200.0) * 512.0 - 0.5;
        const double i0 = std::floor (pos), t = pos - i0;
        const double s0 = static_cast<int> (i0) % 2 == 0 ? -80.0 : -20.0;
        const double s1 = s0 == -80.0 ? -20.0 : -80.0;
        // Neighbours differ by 60 dB, so the tolerance allows less than a thousandth of a step in
        // position. For j = 257 the position is about 250.38: index 250 is even, so the value runs
        // from -80 towards -20 and reaches about -57.1 dB.
        EXPECT_NEAR (values[static_cast<size_t> (j)], s0 + (s1 - s0) * t, 0.05) << j;
    }
}
