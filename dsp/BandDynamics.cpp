#include "dsp/BandDynamics.h"

#include <cmath>

namespace
{
double timeCoefficient (double seconds, double fs) noexcept
{
    return seconds > 0.0 ? std::exp (-1.0 / (fs * seconds)) : 0.0;
}
} // namespace

void BandDynamics::setParameters (double attackMs, double releaseMs, DynamicMode mode, double fs) noexcept
{
    autoMode = mode == DynamicMode::Auto;
    attackCoef = timeCoefficient (attackMs * 0.001, fs);
    releaseCoef = timeCoefficient (releaseMs * 0.001, fs);
    fastAttackCoef = timeCoefficient (0.003, fs);
    fastReleaseCoef = timeCoefficient (0.05, fs);
    slowCoef = timeCoefficient (0.5, fs);
}

void BandDynamics::reset() noexcept
{
    envelope = fastEnvelope = slowEnvelope = offset = 0.0;
    forgetAppliedOffset();
}

void BandDynamics::setThreshold (double thresholdDb) noexcept
{
    // 20 log10 (envelope + 1e-12) - threshold crosses -6 and +6 dB here.
    kneeThreshold = thresholdDb;
    kneeLow = std::pow (10.0, (thresholdDb - 6.0) / 20.0) - 1.0e-12;
    kneeHigh = std::pow (10.0, (thresholdDb + 6.0) / 20.0) - 1.0e-12;
}

double BandDynamics::follow (double x, double rangeDb) noexcept
{
    if (autoMode)
    {
        fastEnvelope = x + (fastEnvelope - x) * (x > fastEnvelope ? fastAttackCoef : fastReleaseCoef);
        slowEnvelope = x + (slowEnvelope - x) * slowCoef;
        double k = (fastReleaseCoef + slowCoef) * 0.5;
        if (x > envelope)
            k = fastAttackCoef;
        else if (fastEnvelope / (slowEnvelope + 1.0e-12) > 2.0)
            k = fastReleaseCoef;
        envelope = x + (envelope - x) * k;
    }
    else
        envelope = x + (envelope - x) * (x > envelope ? attackCoef : releaseCoef);

    // The clamped ends of the knee need no logarithm.
    if (envelope <= kneeLow)
        return 0.0;
    if (envelope > kneeHigh)
        return rangeDb;
    const double d = 20.0 * std::log10 (envelope + 1.0e-12) - kneeThreshold;
    return (d / 12.0 + 0.5) * rangeDb;
}

bool BandDynamics::isFinite() const noexcept
{
    return std::isfinite (envelope) && std::isfinite (fastEnvelope) && std::isfinite (slowEnvelope) && std::isfinite (offset);
}
