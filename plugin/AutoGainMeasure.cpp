/*
 * Smooths input and output power by two routes that end in the same fold. One folds a block at
 * once; the other copies it, to be folded later in slices. Both first finish what is still kept,
 * so samples enter the averages in order. Prepare has to come first, as it sizes the copy and sets
 * the smoothing.
 */
#include "plugin/AutoGainMeasure.h"

#include <cmath>

void AutoGainMeasure::prepare (double sampleRate, int maximumBlockSize)
{
    inputPower = outputPower = 0.0;
    // A time constant of 0.4 s: at 48 kHz the coefficient is about 0.000052, and a step in power
    // is 63 % followed after 19200 samples.
    coeff = 1.0 - std::exp (-1.0 / (0.4 * sampleRate));
    keptBlock.setSize (4, juce::jmax (0, maximumBlockSize));
    kept = folded = 0;
}

double AutoGainMeasure::fold (const float* xl, const float* xr, const float* yl, const float* yr, int n) noexcept
{
    // The sum is a chain of its own beside the averages' and costs no time.
    double inputSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double pIn = (double (xl[i]) * xl[i] + double (xr[i]) * xr[i]) * 0.5;
        const double pOut = (double (yl[i]) * yl[i] + double (yr[i]) * yr[i]) * 0.5;
        inputPower += (pIn - inputPower) * coeff;
        outputPower += (pOut - outputPower) * coeff;
        inputSum += pIn;
    }
    return inputSum;
}

void AutoGainMeasure::advance (int count) noexcept
{
    // With 512 kept and 500 folded, a request for 64 folds the last 12.
    const int n = juce::jmin (count, kept - folded);
    if (n <= 0)
        return;
    fold (keptBlock.getReadPointer (0, folded), keptBlock.getReadPointer (1, folded), keptBlock.getReadPointer (2, folded),
          keptBlock.getReadPointer (3, folded), n);
    folded += n;
}

double AutoGainMeasure::measure (const float* xl, const float* xr, const float* yl, const float* yr, int n) noexcept
{
    advance (samplesKept());
    return fold (xl, xr, yl, yr, n);
}

void AutoGainMeasure::keep (const float* xl, const float* xr, const float* yl, const float* yr, int n) noexcept
{
    // The old samples must be folded before the copy below overwrites them.
    advance (samplesKept());
    kept = juce::jlimit (0, keptBlock.getNumSamples(), n);
    folded = 0;
    const float* sources[] { xl, xr, yl, yr };
    for (int ch = 0; ch < 4; ++ch)
        keptBlock.copyFrom (ch, 0, sources[ch], kept);
}
