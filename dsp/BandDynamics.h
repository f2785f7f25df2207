#pragma once

#include "dsp/DspTypes.h"

#include <optional>

// Envelope, coefficients and dynamic gain offset (dB) of one band.
struct BandDynamics
{
    double attackCoef = 0.0, releaseCoef = 0.0;
    double fastAttackCoef = 0.0, fastReleaseCoef = 0.0, slowCoef = 0.0;
    bool autoMode = false;
    double envelope = 0.0, fastEnvelope = 0.0, slowEnvelope = 0.0;
    double offset = 0.0;
    std::optional<double> appliedOffset;
    double externalSample = 0.0;
    bool externalActive = false;

    void setParameters (double attackMs, double releaseMs, DynamicMode mode, double fs) noexcept;
    void forgetAppliedOffset() noexcept { appliedOffset.reset(); }
    void reset() noexcept;
};
