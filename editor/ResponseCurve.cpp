/*
 * Works out the numbers behind the plotted curves: the bands' summed response at a frequency, and
 * the analyser's display resampled to a fixed set of points. Both plots use the axis 20 * 1000^x
 * with x from 0 to 1. The functions keep no state and work only on what they are passed.
 */
#include "editor/ResponseCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Of the 160 points, j = 0 gives 20 Hz, j = 53 is a third of the way and gives 200 Hz, and j = 159
// gives 20 kHz.
double ResponseCurve::curveFrequency (int j) noexcept { return 20.0 * std::pow (1000.0, static_cast<double> (j) / (numCurvePoints - 1)); }

double computeResponseDb (std::span<const BandSnapshot* const> bands, double frequency) noexcept
{
    double total = 0.0;

    for (const auto* band : bands)
    {
        if (band == nullptr || ! band->settings.enabled)
            continue;

        // Stays at 1 for a band without sections, which then adds 0 dB.
        double product = 1.0;
        if (band->numSections > 0)
        {
            const double w = 2.0 * std::numbers::pi * frequency / band->sampleRate;
            const double cosW = std::cos (w), sinW = std::sin (w), cos2W = std::cos (2.0 * w), sin2W = std::sin (2.0 * w);
            const int count = std::min (band->numSections, static_cast<int> (band->sections.size()));

            for (int k = 0; k < count; ++k)
            {
                const auto& s = band->sections[static_cast<size_t> (k)];
                // Real and imaginary parts of numerator and denominator on the unit circle, with
                // a0 taken as 1.
                const double nr = s.b0 + s.b1 * cosW + s.b2 * cos2W;
                const double ni = -s.b1 * sinW - s.b2 * sin2W;
                const double dr = 1.0 + s.a1 * cosW + s.a2 * cos2W;
                const double di = -s.a1 * sinW - s.a2 * sin2W;
                // The small term keeps a pole on the unit circle from dividing by zero.
                product *= std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di + 1e-24));
            }
        }
        // The offset makes a perfect null read -400 dB instead of minus infinity.
        total += 20.0 * std::log10 (product + 1e-20);
    }

    return total;
}

std::vector<double> resampleSpectrum (const SpectrumAnalyzer::Display& spectrum, double analyzerSampleRate)
{
    constexpr int last = SpectrumAnalyzer::numDisplayBins - 1;
    const auto nyquist = static_cast<float> (analyzerSampleRate * 0.5);
    const float span = std::log10 (nyquist / 20.0f);

    std::vector<double> values;
    values.reserve (ResponseCurve::numSpectrumPoints);

    for (int j = 0; j < ResponseCurve::numSpectrumPoints; ++j)
    {
        const auto f = static_cast<float> (20.0 * std::pow (1000.0, static_cast<double> (j) / (ResponseCurve::numSpectrumPoints - 1)));
        // Points past Nyquist repeat the level just below it: at 32 kHz, those above 15999 Hz do.
        const float c = f < 20.0f ? 20.0f : std::min (f, nyquist - 1.0f);
        // A bin's value sits at the middle of its slice of the axis, hence the half. At 20 Hz the
        // position is -0.5, and the clamps below turn that into bin 0 unblended.
        const float pos = std::log10 (c / 20.0f) / span * static_cast<float> (SpectrumAnalyzer::numDisplayBins) - 0.5f;
        const int i0 = std::clamp (static_cast<int> (std::floor (pos)), 0, last);
        const int i1 = std::min (i0 + 1, last);
        const float t = std::clamp (pos - static_cast<float> (i0), 0.0f, 1.0f);
        const auto s0 = spectrum[static_cast<size_t> (i0)], s1 = spectrum[static_cast<size_t> (i1)];
        values.push_back (static_cast<double> (s0 + (s1 - s0) * t));
    }

    return values;
}
