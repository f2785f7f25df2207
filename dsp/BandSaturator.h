#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/DspTypes.h"

#include <array>

// Band-limited saturation at twice the sample rate; adds back only the
// distortion products shape(v) - v of the band's own region.
struct BandSaturator
{
    using Cascade4 = std::array<BiquadSection, 4>;

    double sampleRate = 48000.0;
    double glideFactor = 0.0;
    double centre = 1000.0;
    double width = 1.0;
    double drive = 1.0;
    double mix = 0.0;
    SaturationStyle style = SaturationStyle::Tape;
    bool active = false;
    std::array<BiquadSection, 2> bandPassLeft, bandPassRight;
    Cascade4 upLeft, upRight, downLeft, downRight;

    void prepare (double fs) noexcept;
    void setParameters (double freq, double q, double satDrive, double satMix, int satStyle, bool sat) noexcept;
    void process (double& left, double& right) noexcept;
    // process on each sample of the two channels in turn, in place.
    static constexpr int maxChunk = 512;
    void processChunk (double* left, double* right, int numSamples) noexcept;
    void reset() noexcept;

    // False when any filter memory has become NaN or infinite.
    bool isFinite() const noexcept;

    // True where the Tape and Tube curves run four values at once, as
    // InstructionSet allowed at prepare; Fold's runs two at a time.
    bool curveRunsFourWide() const noexcept { return fourWideCurve; }

private:
    // 1/drive and tanh(0.12 drive), fixed between parameter changes.
    double inverseDrive = 1.0, tubeBias = 0.0;
    bool bandPassGliding = false;
    bool fourWideCurve = false;

    void designBandPassTargets() noexcept;
    void glideBandPass() noexcept;
    template <SaturationStyle>
    void processStyle (double* left, double* right, int numSamples) noexcept;
};
