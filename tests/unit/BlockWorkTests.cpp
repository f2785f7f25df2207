// A block skips the work nothing needs; a skip must not change what is heard.
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float level)
{
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
}

double rms (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += double (buffer.getSample (ch, i)) * buffer.getSample (ch, i);
    return std::sqrt (sum / (2.0 * buffer.getNumSamples()));
}
} // namespace

// With no band on, the chain still scales the block, and the auto gain's
// output average has to see the scaled block to take the scale back out.
TEST (BlockWork, AutoGainTakesOutTheGainScaleWithNoBandOn)
{
    TestProcessor t;
    t.set ("autoGain", 1.0f);
    t.set ("gainScale", 2.0f);
    juce::AudioBuffer<float> input (2, 512), output (2, 512);
    for (int block = 0; block < 400; ++block)
    {
        fillNoise (input, block + 1, 0.2f);
        output.makeCopyOf (input);
        t.process (output);
    }
    EXPECT_NEAR (20.0 * std::log10 (rms (output) / rms (input)), 0.0, 0.5);
}
