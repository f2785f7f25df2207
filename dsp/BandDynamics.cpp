#include "dsp/BandDynamics.h"

#include <cmath>

namespace
{
double timeCoefficient (double seconds, double fs) noexcept { return seconds > 0.0 ? std::exp (-1.0 / (fs * seconds)) : 0.0; }
} // namespace

void BandDynamics::setParameters (double attackMs, double releaseMs, DynamicMode mode, double fs) noexcept
{
    autoMode = mode == DynamicMode::Auto;
    if (fs != coefRate)
    {
        fastAttackCoef = timeCoefficient (0.003, fs);
        fastReleaseCoef = timeCoefficient (0.05, fs);
        slowCoef = timeCoefficient (0.5, fs);
        steadyReleaseCoef = (fastReleaseCoef + slowCoef) * 0.5;
    }
    if (fs != coefRate || attackMs != coefAttackMs)
        attackCoef = timeCoefficient (attackMs * 0.001, fs);
    if (fs != coefRate || releaseMs != coefReleaseMs)
        releaseCoef = timeCoefficient (releaseMs * 0.001, fs);
    coefRate = fs;
    coefAttackMs = attackMs;
    coefReleaseMs = releaseMs;
}

void BandDynamics::reset() noexcept
{
    envelope = fastEnvelope = slowEnvelope = offset = 0.0;
    forgetAppliedOffset();
}

void BandDynamics::setThreshold (double thresholdDb) noexcept
{
    // d = 20 log10 (envelope + 1e-12) - threshold crosses -6 and +6 dB here,
    // and d/12 + 1/2 between them is kneeScale ln (envelope + 1e-12) + kneeBias.
    kneeLow = std::pow (10.0, (thresholdDb - 6.0) / 20.0) - 1.0e-12;
    kneeHigh = std::pow (10.0, (thresholdDb + 6.0) / 20.0) - 1.0e-12;
    kneeScale = 20.0 / (12.0 * std::log (10.0));
    kneeBias = 0.5 - thresholdDb / 12.0;
}

bool BandDynamics::isFinite() const noexcept
{
    // An envelope past the filters' memory limit (an overflow upstream) would
    // hold the offset at its end of the range for a minute.
    constexpr double limit = BiquadSection::memoryLimit;
    return envelope <= limit && fastEnvelope <= limit && slowEnvelope <= limit && std::isfinite (offset);
}
