#pragma once

#include "dsp/TripleBuffer.h"

#include <array>
#include <memory>
#include <vector>

// Two independent log-frequency spectrum analysers ("pre" = 0, "post" = 1):
// a mono sum, Hann-windowed FFT at 75 % overlap, 512 display bins from 20 Hz
// to fs/2 in dB with tilt, 3-point smoothing and a falling peak hold.
class SpectrumAnalyzer
{
public:
    static constexpr int numDisplayBins = 512;
    static constexpr float floorDb = -120.0f;
    using Display = std::array<float, numDisplayBins>;

    // Every pass runs on AVX2 or AVX where InstructionSet allows it when the
    // analyser is made, otherwise on SSE2; all give the same display.
    SpectrumAnalyzer();
    ~SpectrumAnalyzer();

    // True when the window, dB and mono-sum passes run on AVX2.
    bool passesRunOnAvx2() const noexcept;

    void prepare (double fs);
    void setOptions (int resolution, int speedIndex, bool freeze, float tiltDbPerOctave) noexcept;
    void clearDisplay() noexcept;
    // Both rings from silence and both displays at the floor, as after prepare.
    void restart() noexcept;
    void push (const float* left, const float* right, int count, int channel) noexcept;

    // Audio-thread view of the display of channel 0 (pre) or 1 (post).
    const Display& display (int channel) const noexcept;

    // Reader-thread view (one reader, e.g. the editor's timer): the newest
    // complete display of a channel, published after every analysis and every
    // clearDisplay. Lock-free; the reference stays valid until the next call
    // for the same channel.
    const Display& readPublished (int channel) noexcept;

    double getSampleRate() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
