#include "dsp/PeakMeter.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (PeakMeter, HoldsTheBlockPeakAndFallsOnePointFiveDbPerBlock)
{
    const std::vector<float> quiet (64, 0.1f), zeros (64, 0.0f);
    std::vector<float> half (64, 0.2f), full (64, 0.0f);
    half[17] = -0.5f; // the peak is an absolute value, here on one channel only
    full[3] = 1.0f;
    // NaN is ignored wherever it falls; the peak here is in the last few
    // samples of an odd length.
    std::vector<float> odd (61, 0.3f);
    odd[2] = odd[58] = std::nanf ("");
    odd[60] = -0.9f;

    struct Step
    {
        const float* left;
        const float* right;
        int n;
        double expectedDb;
    };
    const Step steps[] = {
        { zeros.data(), half.data(), 64, 20.0 * std::log10 (0.5) },        // -6.02
        { nullptr, nullptr, 64, 20.0 * std::log10 (0.5) - 1.5 },           // silent block: -7.52
        { quiet.data(), quiet.data(), 0, 20.0 * std::log10 (0.5) - 3.0 },  // empty block falls too
        { quiet.data(), quiet.data(), 64, 20.0 * std::log10 (0.5) - 4.5 }, // -20 dB peak: the hold only falls
        { full.data(), zeros.data(), 64, 0.0 },
        { zeros.data(), odd.data(), 61, 20.0 * std::log10 (0.9) },
    };

    PeakMeter meter;
    meter.reset();
    EXPECT_EQ (meter.published.load(), -100.0f);
    for (const auto& s : steps)
    {
        meter.measure (s.left, s.right, s.n);
        EXPECT_NEAR (meter.published.load(), s.expectedDb, 1.0e-4);
    }

    for (int b = 0; b < 100; ++b)
        meter.measure (zeros.data(), zeros.data(), 64);
    EXPECT_EQ (meter.published.load(), -100.0f);
}

TEST (PeakMeterProcessor, InputAndOutputMetersFollowTheBlocks)
{
    QuorvelEQAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    p.editorOpened(); // the meters run only while an editor is open
    EXPECT_EQ (p.getInputPeakDb(), -100.0f);
    EXPECT_EQ (p.getOutputPeakDb(), -100.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (1, 100, 0.5f);
    p.processBlock (buffer, midi);
    EXPECT_NEAR (p.getInputPeakDb(), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (p.getOutputPeakDb(), -6.0206f, 1.0e-3f);

    buffer.clear(); // flagged silent
    p.processBlock (buffer, midi);
    EXPECT_NEAR (p.getInputPeakDb(), -7.5206f, 1.0e-3f);
    EXPECT_NEAR (p.getOutputPeakDb(), -7.5206f, 1.0e-3f);

    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getInputPeakDb(), -100.0f);
    EXPECT_EQ (p.getOutputPeakDb(), -100.0f);
}
