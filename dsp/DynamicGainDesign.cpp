/*
 * Splits the redesign of a band under a moving gain into a slow and a fast part. prepare turns the
 * settings and sample rate into a kind, a q and the sine and cosine of the design frequency.
 * design then reads those stored values and rewrites sections of the caller's cascade from the
 * gain alone, so prepare has to run first and again after a change of settings or rate.
 */
#include "dsp/DynamicGainDesign.h"

#include "dsp/FastMath.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Shelves take A = sqrtA^2 with sqrtA = 10^(gain/80).
void lowShelf (BiquadSection& s, double c, double alpha, double sqrtA) noexcept
{
    designLowShelfFromTrig (s, c, alpha, sqrtA * sqrtA, sqrtA);
}

void highShelf (BiquadSection& s, double c, double alpha, double sqrtA) noexcept
{
    designHighShelfFromTrig (s, c, alpha, sqrtA * sqrtA, sqrtA);
}
} // namespace

void DynamicGainDesign::prepare (const BandParams& settings, double fs) noexcept
{
    analog = settings.analog;
    q = effectiveQ (settings);

    switch (settings.type)
    {
        case FilterType::Bell: kind = Kind::Peak; break;
        case FilterType::LowShelf: kind = Kind::LowShelf; break;
        case FilterType::HighShelf: kind = Kind::HighShelf; break;
        case FilterType::TiltShelf:
        case FilterType::FlatTilt:
            kind = Kind::Tilt;
            analog = false;
            // FlatTilt ignores the band's own Q, while TiltShelf only keeps it from falling below
            // 0.4.
            q = settings.type == FilterType::TiltShelf ? std::max (q, 0.4) : 0.5;
            break;
        case FilterType::LowCut:
        case FilterType::HighCut:
        case FilterType::Notch:
        case FilterType::BandPass:
        case FilterType::AllPass: kind = Kind::None; break;
    }

    // Stands after the switch because it needs the final kind; an analog Peak keeps its q and is
    // widened in design instead.
    if (analog && (kind == Kind::LowShelf || kind == Kind::HighShelf))
        q = std::clamp (q, 0.35, 1.2);

    const double w = 2.0 * pi * designFrequency (settings.freq, fs) / fs;
    cosW = std::cos (w);
    sinW = std::sin (w);
}

void DynamicGainDesign::design (std::vector<BiquadSection>& cascade, double gainDb) const noexcept
{
    // The analog variants' second section, the attenuation shelf, does not
    // depend on the gain and keeps its design.
    if (cascade.empty() || kind == Kind::None)
        return;

    const double sqrtA = FastMath::exp (gainDb * logRootAPerDb);
    const double c = cosW;

    switch (kind)
    {
        case Kind::Peak:
        {
            // The analog divisor grows with the gain up to 24 dB either way: with q and sinW at 1,
            // alpha is 0.5 at 0 dB, 0.333 at 12 dB and 0.25 from 24 dB on.
            const double alpha = analog ? sinW / (2.0 * q * (1.0 + std::min (std::abs (gainDb) / 24.0, 1.0))) : sinW / (2.0 * q);
            auto& s = cascade[0];
            designPeakFromRootA (sqrtA, alpha, -2.0 * c, 1.0, s.tb0, s.tb1, s.tb2, s.ta2);
            s.ta1 = s.tb1;
            break;
        }
        case Kind::LowShelf: lowShelf (cascade[0], c, sinW / (2.0 * q), sqrtA); break;
        case Kind::HighShelf: highShelf (cascade[0], c, sinW / (2.0 * q), sqrtA); break;
        case Kind::Tilt:
        {
            // -gain/2 below and +gain/2 above: sqrtA of the halves is 10^(gain/160).
            const double half = std::sqrt (sqrtA), alpha = sinW / (2.0 * q);
            // The reciprocal negates the gain in dB: at +12 dB this shelf gets -6 dB and the high
            // one +6 dB.
            lowShelf (cascade[0], c, alpha, 1.0 / half);
            if (cascade.size() > 1)
                highShelf (cascade[1], c, alpha, half);
            break;
        }
        case Kind::None: break;
    }
}
