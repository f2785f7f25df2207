// Section counts, the gain-Q rule, frequency limits and the magnitude
// evaluation that the editor's curve and the linear-phase kernel rely on.
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>

namespace
{
// Only the type and slope are set, so the other fields keep their BandParams defaults.
BandParams cut (FilterType type, int slope)
{
    BandParams p;
    p.type = type;
    p.slope = slope;
    return p;
}
} // namespace

TEST (FilterDesign, SlopeTableGivesOrdersAndSectionCounts)
{
    struct Row
    {
        int slope, order, sections;
    };
    // An order of -1 marks a slope with no whole-number order to compare; those three rows pin
    // only their five sections. In the rows with a positive order, a section covers two orders and
    // an odd one is rounded up: order 5 needs 3 sections, order 16 needs 8.
    const Row rows[] { { 0, 0, 1 }, { 1, -1, 5 }, { 2, -1, 5 }, { 3, -1, 5 }, { 4, 1, 1 },   { 5, 2, 1 },   { 6, 3, 2 },   { 7, 4, 2 },
                       { 8, 5, 3 }, { 9, 6, 3 },  { 10, 7, 4 }, { 11, 8, 4 }, { 12, 10, 5 }, { 13, 12, 6 }, { 14, 16, 8 }, { 15, 16, 8 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.slope);
        if (row.order >= 0)
        {
            EXPECT_EQ (cutOrder (row.slope), row.order);
        }
        for (const auto type : { FilterType::LowCut, FilterType::HighCut })
        {
            EXPECT_EQ (sectionCount (cut (type, row.slope)), row.sections);
            // At slope 0 the main path still counts one section while the audition path has none,
            // so the two counts can't be used for each other.
            EXPECT_EQ (auditionSectionCount (cut (type, row.slope)), row.slope == 0 ? 0 : row.sections);
        }
    }

    // One BandParams serves all the rows, so each must set both type and analog. The analog option
    // adds a section to a Bell but none to a Notch, and the audition count stays at 1 with or
    // without it.
    BandParams p;
    for (const auto& [type, analog, main, audition] :
         { std::tuple { FilterType::Bell, false, 1, 1 }, std::tuple { FilterType::Bell, true, 2, 1 },
           std::tuple { FilterType::LowShelf, true, 2, 1 }, std::tuple { FilterType::Notch, true, 1, 1 },
           std::tuple { FilterType::TiltShelf, false, 2, 1 }, std::tuple { FilterType::FlatTilt, true, 2, 1 },
           std::tuple { FilterType::AllPass, false, 1, 0 } })
    {
        p.type = type;
        p.analog = analog;
        EXPECT_EQ (sectionCount (p), main);
        EXPECT_EQ (auditionSectionCount (p), audition);
    }
}

TEST (FilterDesign, GainQWidensBellsOnly)
{
    struct Case
    {
        FilterType type;
        double q, gain;
        bool gainQ;
        double expected;
    };
    // The widening is q * (1 + |gain| / 18), the same for boost and cut: 9 dB gives 1.5 and 24 dB
    // gives 2.333. At q 20 and 24 dB the product would be 46.7, so that row checks the ceiling of
    // 30.
    const Case cases[] { { FilterType::Bell, 1, 9, true, 1.5 },
                         { FilterType::Bell, 1, -9, true, 1.5 },
                         { FilterType::Bell, 1, 24, true, 1 + 24.0 / 18 },
                         { FilterType::Bell, 1, -24, true, 1 + 24.0 / 18 },
                         { FilterType::Bell, 20, 24, true, 30 },
                         { FilterType::Bell, 1, 24, false, 1 },
                         { FilterType::LowShelf, 1, 24, true, 1 },
                         { FilterType::TiltShelf, 1, 24, true, 1 } };
    for (const auto& c : cases)
    {
        BandParams p;
        p.type = c.type;
        p.q = c.q;
        p.gain = c.gain;
        p.gainQ = c.gainQ;
        EXPECT_NEAR (effectiveQ (p), c.expected, 1.0e-12);
    }
}

TEST (FilterDesign, DesignFrequencyStaysWithin10HzAndPoint49Fs)
{
    // The upper limit follows the sample rate: 0.49 * 32000 = 15680.
    EXPECT_DOUBLE_EQ (designFrequency (20000.0, 32000.0), 15680.0);
    EXPECT_DOUBLE_EQ (designFrequency (5.0, 48000.0), 10.0);
    EXPECT_DOUBLE_EQ (designFrequency (1234.5, 48000.0), 1234.5);
}

// The corners of the fractional stages are held below 0.45 fs, so even a
// 4.5 dB/oct HighCut at 20 kHz has every pole inside the unit circle.
TEST (FilterDesign, FractionalStagesStayStableAtTheTopOfTheRange)
{
    for (const double fs : { 44100.0, 48000.0 })
        for (const double slope : { 1.5, 3.0, 4.5 })
            for (const bool highPass : { false, true })
                for (int k = 0; k < 5; ++k)
                {
                    // 20 kHz lies under 0.49 fs at both rates (21609 Hz at 44.1 kHz), so
                    // designFrequency passes it on unchanged and the stages have to hold their own
                    // corners. A first-order stage has its pole at -ta1, which makes |ta1| < 1 the
                    // stability condition.
                    BiquadSection s;
                    designFractionalSlopeStage (s, fs, designFrequency (20000.0, fs), slope, k, highPass);
                    EXPECT_LT (std::abs (s.ta1), 1.0);
                    EXPECT_TRUE (std::isfinite (s.tb0) && std::isfinite (s.tb1));
                }
}

TEST (FilterDesign, MagnitudeAtEqualsTheTransferFunction)
{
    BiquadSection sections[4];
    designPeak (sections[0], 48000.0, 1000.0, 2.0, 9.0);
    designHighShelf (sections[1], 44100.0, 8000.0, 0.7, -6.0);
    designBrickwallStage (sections[2], 96000.0, 5000.0, 7, false);
    designFirstOrderCut (sections[3], 48000.0, 300.0, true);
    // Each rate must match the one its section was designed at, index by index.
    const double rates[] { 48000.0, 44100.0, 96000.0, 48000.0 };

    for (int i = 0; i < 4; ++i)
    {
        const auto& s = sections[i];
        for (double f = 10.0; f < 0.5 * rates[i]; f *= 1.37)
        {
            const auto z = std::polar (1.0, 2.0 * 3.14159265358979323846 * f / rates[i]);
            // The reference is the transfer function with numerator and denominator multiplied by
            // z squared, evaluated on the unit circle.
            const auto h = (s.tb0 * z * z + s.tb1 * z + s.tb2) / (z * z + s.ta1 * z + s.ta2);
            EXPECT_NEAR (magnitudeAt (s, f, rates[i]), std::abs (h), 1.0e-9 * (1.0 + std::abs (h)));
        }
        // Design functions write targets only.
        EXPECT_TRUE (s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0);
    }
}
