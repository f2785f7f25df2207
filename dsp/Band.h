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
    // Band::process over up to maxChunk samples of the band's two inputs in
    // place, external holding the side-chain samples when "dynextsc" is on
    // (nullptr otherwise). The detector runs over the whole chunk first, then
    // the main cascades with each redesign applied at its sample.
    static constexpr int maxChunk = 512;
    void processChunk (double* left, double* right, const double* external, int numSamples) noexcept;
    void processAudition (double& left, double& right, double gain) noexcept;
    void reset() noexcept;

    // True while the dynamic step and the saturator would leave everything
    // untouched, so that running the main cascades alone is exact.
    bool isPlain() const noexcept;

    // Mends a band whose memory holds NaN or infinity after a bad input.
    bool hasNonFiniteState() const noexcept;
    void recoverFromNonFiniteState() noexcept;

    void designSideChainFilter() noexcept;
    void dynamicStep (double left, double right) noexcept;

private:
    // What redesign does apart from the side-chain filter.
    void redesignCascades (bool snap) noexcept;
    // The audition coefficients, designed on demand before they are heard.
    void designAudition() noexcept;
    bool auditionDesigned = false;
};
