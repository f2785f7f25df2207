#pragma once

#include "dsp/BandDynamics.h"
#include "dsp/BandParams.h"
#include "dsp/BandSaturator.h"
#include "dsp/BiquadSection.h"

#include <vector>

// One band processor: main cascades for the two processed inputs, the
// detector and audition cascades, dynamics and saturation.
struct Band
{
    using Params = BandParams;
    using Cascade = std::vector<BiquadSection>;

    static constexpr size_t maxSections = 8;

    Params settings;
    // The settings as the main cascades are designed now: while a change of
    // frequency, gain or Q glides, those three move from where they were
    // toward settings (frequency and Q as ratios, gain in dB), so that every
    // step on the way is a filter of the band's own shape rather than a mix
    // of two filters' coefficients, which can ring far louder than either.
    Params design;
    bool designGliding = false;
    // Fraction of the remaining way (as above) that the design keeps after
    // glideStep samples: a 10 ms time constant.
    double designKeep = 0.0;
    static constexpr int glideStep = 16;
    // Changes no larger than these (a quarter octave, a Q ratio of 1.2,
    // 1.5 dB), smaller than the glide's own early steps, take effect at
    // once: a host's automation moving by such steps needs no glide, and a
    // glide ends with such a step.
    static constexpr double jumpLogFreq = 0.17, jumpLogQ = 0.18, jumpGain = 1.5;
    double sampleRate = 48000.0;
    double glideFactor = 0.0;
    Cascade mainLeft, mainRight;
    Cascade detectorCascade;
    Cascade sideChainFilter;
    Cascade auditionLeft, auditionRight;
    BandDynamics dynamics;
    BandSaturator saturator;

    void prepare (double fs);
    void setSettings (const Params& newSettings) noexcept;
    void redesign (bool snap) noexcept;
    void process (double& left, double& right) noexcept;
    // Moves the design on by n samples of its glide and redesigns the main
    // cascades and the saturation band-pass there; the chain calls it before
    // each run of n (at most glideStep) samples while designGliding, the
    // Linear Phase path once a block.
    void advanceGlide (int n) noexcept;
    // Section k of the main cascade as the settings design it, for display:
    // the targets in use, or while the design glides, where it is going (the
    // editor redraws only when the settings change, not as a glide ends).
    BiquadSection shownSection (size_t k) const noexcept;
    // Band::process over up to maxChunk samples of the band's two inputs in
    // place, external holding the side-chain samples when "dynextsc" is on
    // (nullptr otherwise). The detector runs over the whole chunk first, then
    // the main cascades with each redesign applied at its sample.
    static constexpr int maxChunk = 512;
    void processChunk (double* left, double* right, const double* external, int numSamples) noexcept;
    void processAudition (double& left, double& right, double gain) noexcept;
    // Zeroes every filter memory, envelope and the dynamic offset.
    void reset() noexcept;
    // reset, and the coefficients designed afresh from the settings with
    // any glide ended: nothing of what the band has heard is left.
    void clear() noexcept;

    // True while the dynamic step and the saturator would leave everything
    // untouched, so that running the main cascades alone is exact.
    bool isPlain() const noexcept;

    // True when a filter memory, an envelope or the offset holds NaN or
    // infinity or has overflowed (a broken coefficient, in use or target,
    // breaks the memory at the next sample); clear() mends all of it.
    bool hasNonFiniteState() const noexcept;

    void designSideChainFilter() noexcept;
    void dynamicStep (double left, double right) noexcept;

private:
    // What redesign does apart from the side-chain filter.
    void redesignCascades (bool snap) noexcept;
    // The main cascades' coefficients for a dynamic gain of gainDb, as the
    // redesign asks (not none), from gainDesign; the right takes the left's.
    void applyDynamicGain (const DynamicGainDesign& gainDesign, double gainDb, BandDynamics::Redesign redesign) noexcept;
    // The audition coefficients, designed on demand before they are heard.
    void designAudition() noexcept;
    bool auditionDesigned = false;
};
