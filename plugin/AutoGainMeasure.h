#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The automatic gain's power averages of the input and of the equalised
// block: one-pole recursions in double precision, one step per sample. A
// step is a chain of dependent operations, so a block of them waits on
// latency. While the automatic gain is off nothing reads the averages
// before the next block, so a block is then kept and folded in there a
// slice at a time between other work, which overlaps it; the steps and
// their order are the same, and so are the averages.
struct AutoGainMeasure
{
    double inputPower = 0.0, outputPower = 0.0;

    void prepare (double sampleRate, int maximumBlockSize);

    // Folds in what is kept, then the n samples of input x and output y;
    // returns the block's summed input power.
    double measure (const float* xl, const float* xr, const float* yl, const float* yr, int n) noexcept;

    // Folds in what is kept, then keeps the n samples to fold in later.
    void keep (const float* xl, const float* xr, const float* yl, const float* yr, int n) noexcept;

    // Folds in up to count of the samples kept.
    void advance (int count) noexcept;
    int samplesKept() const noexcept { return kept - folded; }

private:
    double fold (const float* xl, const float* xr, const float* yl, const float* yr, int n) noexcept;

    double coeff = 0.0;
    juce::AudioBuffer<float> keptBlock;
    int kept = 0, folded = 0;
};
