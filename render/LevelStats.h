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
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* x = buffer.getReadPointer (ch, offset);
            for (int i = 0; i < numFrames; ++i)
            {
                const double v = x[i];
                peak = juce::jmax (peak, std::abs (v));
                sumOfSquares += v * v;
            }
        }
        samples += static_cast<juce::int64> (numChannels) * numFrames;
    }

    double peakDb() const noexcept { return toDb (peak); }
    double rmsDb() const noexcept { return samples > 0 ? toDb (std::sqrt (sumOfSquares / static_cast<double> (samples))) : toDb (0.0); }

    static double toDb (double gain) noexcept { return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity(); }
};
} // namespace Render
