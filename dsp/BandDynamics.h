#pragma once

#include "dsp/BandParams.h"
#include "dsp/DspTypes.h"
#include "dsp/DynamicGainDesign.h"
#include "dsp/DynamicOffset.h"
#include "dsp/FastMath.h"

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

    // The Auto mode's release while the material is steady.
    double steadyReleaseCoef = 0.0;

    // What the coefficients were last derived from: a settings change that
    // leaves them alone needs no exponential.
    double coefAttackMs = -1.0, coefReleaseMs = -1.0, coefRate = 0.0;

    // Derived from the band's settings at the first step after they change:
    // the knee's edges as linear envelope levels, its slope and centre in
    // natural logarithms, and the gain redesign.
    bool stale = true;
    double kneeLow = 0.0, kneeHigh = 0.0, kneeScale = 0.0, kneeBias = 0.0;
    DynamicGainDesign gainDesign;

    void setParameters (double attackMs, double releaseMs, DynamicMode mode, double fs) noexcept;
    void forgetAppliedOffset() noexcept
    {
        appliedOffset.reset();
        stale = true;
    }
    void reset() noexcept;

    void setThreshold (double thresholdDb) noexcept;

    // While stale, derives the knee from the threshold and the gain redesign
    // from the band's design as it is now.
    void refresh (double thresholdDb, const BandParams& design, double fs) noexcept
    {
        if (! stale)
            return;
        setThreshold (thresholdDb);
        gainDesign.prepare (design, fs);
        stale = false;
    }

    // What a step asks of the main cascade: nothing, its full design (at the
    // first redesign after a settings change, so that a band whose offset is
    // 0 gets exactly its static coefficients), or the gain alone.
    enum class Redesign
    {
        none,
        full,
        gain
    };

    // Moves the offset a step toward target (dB). The cascade is redesigned
    // at the new offset, which then counts as applied, once it has moved
    // from the one applied by more than DynamicOffset::keepsDesign allows.
    Redesign stepOffset (double target) noexcept
    {
        offset = DynamicOffset::smoothed (offset, target);
        if (gainDesign.kind == DynamicGainDesign::Kind::None)
            return Redesign::none;
        if (appliedOffset.has_value() && DynamicOffset::keepsDesign (offset, *appliedOffset))
            return Redesign::none;
        const auto redesign = appliedOffset.has_value() ? Redesign::gain : Redesign::full;
        appliedOffset = offset;
        return redesign;
    }

    // Follows the rectified detector value x; returns the target offset in dB.
    double follow (double x, double rangeDb) noexcept
    {
        if (autoMode)
        {
            fastEnvelope = x + (fastEnvelope - x) * (x > fastEnvelope ? fastAttackCoef : fastReleaseCoef);
            slowEnvelope = x + (slowEnvelope - x) * slowCoef;
            // fast / (slow + 1e-12) > 2, without the division.
            const double release = fastEnvelope > 2.0 * (slowEnvelope + 1.0e-12) ? fastReleaseCoef : steadyReleaseCoef;
            envelope = x + (envelope - x) * (x > envelope ? fastAttackCoef : release);
        }
        else
            envelope = x + (envelope - x) * (x > envelope ? attackCoef : releaseCoef);

        // The clamped ends of the knee need no logarithm.
        if (envelope <= kneeLow)
            return 0.0;
        if (envelope > kneeHigh)
            return rangeDb;
        return (kneeScale * FastMath::log (envelope + 1.0e-12) + kneeBias) * rangeDb;
    }

    // False when an envelope or the offset has become NaN or infinite, or an
    // envelope has overflowed.
    bool isFinite() const noexcept;
};
