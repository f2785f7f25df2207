#pragma once

#include "dsp/DspTypes.h"
#include "dsp/DynamicGainDesign.h"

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

    // Derived from the band's settings at the first step after they change:
    // the knee's edges as linear envelope levels, and the gain redesign.
    bool stale = true;
    double kneeLow = 0.0, kneeHigh = 0.0, kneeThreshold = 0.0;
    DynamicGainDesign gainDesign;

    void setParameters (double attackMs, double releaseMs, DynamicMode mode, double fs) noexcept;
    void forgetAppliedOffset() noexcept
    {
        appliedOffset.reset();
        stale = true;
    }
    void reset() noexcept;

    void setThreshold (double thresholdDb) noexcept;

    // Follows the rectified detector value x; returns the target offset in dB.
    double follow (double x, double rangeDb) noexcept;

    // False when an envelope or the offset has become NaN or infinite.
    bool isFinite() const noexcept;
};
