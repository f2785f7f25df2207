/*
 * Gathers peak and RMS levels block by block: add folds each block into running totals, and the dB
 * getters can be asked at any point between. RMS is taken over the samples of all channels pooled
 * together, not as a mean of channel levels.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace Render
{
// Peak and RMS over every sample of every channel a file holds.
struct LevelStats
{
    double peak = 0.0, sumOfSquares = 0.0;
    juce::int64 samples = 0;

    void add (const juce::AudioBuffer<float>& buffer, int numChannels, int offset, int numFrames) noexcept
    {
        if (numFrames <= 0)
            return;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* x = buffer.getReadPointer (ch, offset);
            const auto range = juce::FloatVectorOperations::findMinAndMax (x, numFrames);
            // The lowest sample is negated so that both directions count: a block from -0.8 to 0.5
            // gives a peak of 0.8.
            peak = juce::jmax (peak, -static_cast<double> (range.getStart()), static_cast<double> (range.getEnd()));

            // Four independent sums, so the additions need not wait for each other.
            double sums[4] {};
            int i = 0;
            for (; i + 4 <= numFrames; i += 4)
                for (int k = 0; k < 4; ++k)
                    sums[k] += static_cast<double> (x[i + k]) * x[i + k];
            // Takes the samples left after the groups of four: with 10 frames, the last two.
            for (; i < numFrames; ++i)
                sums[0] += static_cast<double> (x[i]) * x[i];
            sumOfSquares += (sums[0] + sums[1]) + (sums[2] + sums[3]);
        }
        samples += static_cast<juce::int64> (numChannels) * numFrames;
    }

    double peakDb() const noexcept { return toDb (peak); }
    double rmsDb() const noexcept { return samples > 0 ? toDb (std::sqrt (sumOfSquares / static_cast<double> (samples))) : toDb (0.0); }

    // A gain of 0.5 gives about -6.02 dB; zero gives minus infinity without calling log10.
    static double toDb (double gain) noexcept { return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity(); }
};
} // namespace Render
