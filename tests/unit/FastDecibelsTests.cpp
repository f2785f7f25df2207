#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST (FastDecibels, PowerToDbIsWithinATenThousandthOfADbOfLog10)
{
    // Powers the analyser converts: from 1e-20 (its offset under the -120 dB
    // floor) to +30 dB, on a grid fine enough to land on every stretch of the
    // mantissa, and both sides of each power of two and of the √2 split.
    double worst = 0.0;
    for (double exponent = -20.0; exponent <= 3.0; exponent += 1.0e-5)
    {
        const auto x = (float) std::pow (10.0, exponent);
        worst = std::max (worst, std::abs (FastMath::powerToDb (x) - 10.0 * std::log10 ((double) x)));
    }
    for (int e = -66; e <= 10; ++e)
        for (const double m : { 1.0, std::sqrt (0.5), std::sqrt (2.0) })
            for (const float x : { std::nextafter ((float) std::ldexp (m, e), 0.0f), (float) std::ldexp (m, e),
                                   std::nextafter ((float) std::ldexp (m, e), 1.0e30f) })
                worst = std::max (worst, std::abs (FastMath::powerToDb (x) - 10.0 * std::log10 ((double) x)));

    EXPECT_LE (worst, 1.0e-4);
}
