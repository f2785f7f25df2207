/*
 * Drives a whole processor with seeded noise or a single impulse and checks what comes out:
 * samples, meter readings, bus layouts and the automatic gain. Tests that process audio build a
 * fresh processor, set parameters by id, and let it overwrite a buffer in place, so the dry signal
 * must be copied or regenerated from its seed. The expected output is either that dry signal,
 * compared exactly, or the dry signal run through a small model of the gain written out in the
 * test. Order matters in the automatic gain tests, where each block played adds to averages that
 * later blocks depend on.
 */
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace
{
// The same seed, size and level give the same samples again, which lets a test rebuild a dry
// signal after processing has overwritten it. The channels differ, because one generator fills
// them one after the other.
juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed = 1, float level = 0.25f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

// Needs a count above zero and a range inside the buffer, since neither is checked here.
double rms (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += double (b.getSample (channel, i)) * b.getSample (channel, i);
    return std::sqrt (sum / count);
}

// Takes an amplitude ratio, not a power ratio: 2.0 gives about 6.02.
double dB (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

TEST (Processor, DescribesItself)
{
    QuorvelEQAudioProcessor p;
    EXPECT_EQ (p.getName(), "QUORVEL EQ");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Compares pointers, so the host's bypass control must be the very parameter the tests switch
    // by id.
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));
    EXPECT_EQ (p.getBusCount (true), 2);
    EXPECT_FALSE (p.getBus (true, 1)->isEnabledByDefault());
}

TEST (Processor, AcceptsStereoMainBusesWithAnOptionalMonoOrStereoSideChain)
{
    QuorvelEQAudioProcessor p;
    using Set = juce::AudioChannelSet;
    // Input order matters: the main bus comes first and the side chain second. A disabled set
    // stands for a side chain that is not connected.
    const auto layout = [] (Set in, Set sideChain, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses = { in, sideChain };
        l.outputBuses = { out };
        return l;
    };
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::disabled(), Set::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono(), Set::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::disabled(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::disabled(), Set::mono())));
    // Three channels are one too many for the side chain, even with valid main buses.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::createLCR(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::create5point1(), Set::disabled(), Set::create5point1())));
}

TEST (Processor, DefaultsPassAudioBitIdentical)
{
    TestProcessor t;
    auto input = noise (2, 4096);
    auto output = input;
    t.process (output);
    // Compared without tolerance, so even a rounding error from a needless conversion fails.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

TEST (Processor, BypassLeavesAudioAndMetersAlone)
{
    TestProcessor t;
    t.processor->editorOpened(); // the meters run only while an editor is open
    // Gives the meters a reading to hold; without it, unchanged values would prove little.
    auto signal = noise (2, 512, 3, 0.5f);
    t.process (signal);
    const float inBefore = t.processor->getInputPeakDb();
    const float outBefore = t.processor->getOutputPeakDb();

    // The gain and the Linear Phase mode are set along with bypass, so either one reaching the
    // audio would alter or delay the samples compared below.
    t.set ("bypass", 1.0f);
    t.set ("outputGain", 12.0f);
    t.set ("processingMode", 2.0f);
    auto input = noise (2, 2048, 4, 0.9f);
    auto output = input;
    t.process (output);

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i));
    // Exact equality also rules out the meters falling during bypass.
    EXPECT_EQ (t.processor->getInputPeakDb(), inBefore);
    EXPECT_EQ (t.processor->getOutputPeakDb(), outBefore);
    for (int ch = 0; ch < 2; ++ch)
        for (float v : t.processor->analyzer.display (ch))
            ASSERT_EQ (v, -120.0f);
}

TEST (Processor, BlocksWithFewerThanTwoChannelsOrNoSamplesTouchNoAudio)
{
    TestProcessor t;
    t.processor->editorOpened(); // the meters run only while an editor is open
    // With 6 dB of gain set, a mono block that was processed after all could not match its copy.
    t.set ("outputGain", 6.0f);
    juce::MidiBuffer midi;

    auto mono = noise (1, 256);
    const auto monoCopy = mono;
    t.processor->processBlock (mono, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), monoCopy.getSample (0, i));

    auto loud = noise (2, 256, 2, 0.5f);
    t.process (loud);
    const float held = t.processor->getInputPeakDb();
    juce::AudioBuffer<float> empty (2, 0);
    t.processor->processBlock (empty, midi);
    // An empty block still counts as one step of the meter's fall: a held peak of -6 dB would read
    // -7.5 dB.
    EXPECT_FLOAT_EQ (t.processor->getInputPeakDb(), held - 1.5f);
}

TEST (Processor, OutputGainPhaseInversionAndBalance)
{
    // Pan trades level between the channels at 6 dB for full travel: left is gain - 6 * pan and
    // right is gain + 6 * pan. In the last case, -3 dB with pan 0.5 gives -6 dB left and 0 dB
    // right.
    struct Case
    {
        float gainDb, pan;
        bool invert;
        double leftDb, rightDb;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, false, 0.0, 0.0 },   { 6.0f, 0.0f, false, 6.0, 6.0 },  { 0.0f, 1.0f, false, -6.0, 6.0 },
        { 0.0f, -1.0f, false, 6.0, -6.0 }, { -3.0f, 0.5f, true, -6.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        TestProcessor t;
        t.set ("outputGain", c.gainDb);
        t.set ("outputPan", c.pan);
        t.set ("phaseInvert", c.invert ? 1.0f : 0.0f);
        auto input = noise (2, 1024);
        auto output = input;
        t.process (output);
        const double sign = c.invert ? -1.0 : 1.0;
        // Sample 0 is among those checked, so the gain must apply in full from the start, with no
        // fade in.
        for (int i = 0; i < 1024; i += 97)
        {
            EXPECT_NEAR (output.getSample (0, i), sign * input.getSample (0, i) * std::pow (10.0, c.leftDb / 20.0), 1.0e-6);
            EXPECT_NEAR (output.getSample (1, i), sign * input.getSample (1, i) * std::pow (10.0, c.rightDb / 20.0), 1.0e-6);
        }
    }
}

TEST (Processor, MidSidePan)
{
    {
        TestProcessor t;
        t.set ("panMode", 1.0f);
        auto input = noise (2, 1024);
        auto output = input;
        t.process (output);
        // Centred, the mid/side path must give the input back; the tolerance leaves room for
        // rounding only.
        for (int i = 0; i < 1024; ++i)
            ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i), 1.0e-7);
    }
    {
        // Full left narrows: mid +3 dB, side -3 dB.
        TestProcessor t;
        t.set ("panMode", 1.0f);
        t.set ("outputPan", -1.0f);
        auto input = noise (2, 1024);
        auto output = input;
        t.process (output);
        const double up = std::pow (10.0, 3.0 / 20.0), down = 1.0 / up;
        for (int i = 0; i < 1024; i += 13)
        {
            // With left 0.2 and right 0, mid and side are both 0.1. They become about 0.1413 and
            // 0.0708, so left is about 0.212 and right about 0.070.
            const double m = (double (input.getSample (0, i)) + input.getSample (1, i)) * 0.5;
            const double s = (double (input.getSample (0, i)) - input.getSample (1, i)) * 0.5;
            EXPECT_NEAR (output.getSample (0, i), m * up + s * down, 1.0e-6);
            EXPECT_NEAR (output.getSample (1, i), m * up - s * down, 1.0e-6);
        }
    }
}

TEST (Processor, AutoGainCompensatesABroadbandBoostAndHoldsThroughSilence)
{
    TestProcessor t;
    t.set ("autoGain", 1.0f);
    t.set ("gainScale", 2.0f); // +6 dB ahead of every band
    auto signal = noise (2, 48000 * 3, 7);
    t.process (signal);
    // Seed 7 again, because processing has overwritten the first buffer.
    auto input = noise (2, 48000 * 3, 7);
    // Only the third second is measured, once the gain has had time to settle near 0.5 against the
    // doubled signal.
    EXPECT_NEAR (dB (rms (signal, 0, 48000 * 2, 48000) / rms (input, 0, 48000 * 2, 48000)), 0.0, 0.3);

    // Digital silence keeps the gain where it was: the signal returns at the
    // compensated level, not 6 dB louder.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    t.process (silence);
    auto again = noise (2, 4800, 8);
    const auto dry = again;
    t.process (again);
    // The window is just 0.1 s, so a gain that had drifted back up and needed time to recover
    // would show here.
    EXPECT_NEAR (dB (rms (again, 0, 0, 4800) / rms (dry, 0, 0, 4800)), 0.0, 0.5);
}

// The power averages run while the automatic gain is off, and switching it
// on starts from them: here from two blocks of different gain (through
// gainScale, so the equalised block is known exactly) with a bypassed block
// between that counts for nothing. A later prepare starts them afresh.
TEST (Processor, AutoGainSwitchedOnStartsFromThePowersMeasuredWhileOff)
{
    constexpr int n = 511; // not a multiple of four, so the last samples go one by one
    constexpr double fs = 48000.0;
    TestProcessor t (fs, n);
    // One-pole coefficients with time constants of 0.4 s for the powers and 0.05 s for the gain:
    // about 1/19200 and 1/2400 per sample at 48 kHz.
    const double powerCoeff = 1.0 - std::exp (-1.0 / (0.4 * fs)), smoothCoeff = 1.0 - std::exp (-1.0 / (0.05 * fs));
    double inputPower = 0.0, outputPower = 0.0;
    // Models both power averages, taking the mean of the two channels' squares. The state carries
    // over between calls, so blocks must be followed in the order they are played, and the
    // bypassed one is left out.
    const auto follow = [&] (const juce::AudioBuffer<float>& x, float scale)
    {
        for (int i = 0; i < n; ++i)
        {
            const float yl = x.getSample (0, i) * scale, yr = x.getSample (1, i) * scale;
            const double pIn = (double (x.getSample (0, i)) * x.getSample (0, i) + double (x.getSample (1, i)) * x.getSample (1, i)) * 0.5;
            const double pOut = (double (yl) * yl + double (yr) * yr) * 0.5;
            inputPower += (pIn - inputPower) * powerCoeff;
            outputPower += (pOut - outputPower) * powerCoeff;
        }
    };

    for (const auto& [scale, seed] : { std::pair { 2.0f, 21u }, std::pair { 0.5f, 22u } })
    {
        t.set ("gainScale", scale);
        auto block = noise (2, n, seed);
        // Must come before processing, which overwrites the block.
        follow (block, scale);
        t.process (block);
    }
    t.set ("bypass", 1.0f);
    auto bypassed = noise (2, n, 23);
    t.process (bypassed);
    t.set ("bypass", 0.0f);

    t.set ("gainScale", 1.0f);
    t.set ("autoGain", 1.0f);
    const auto input = noise (2, n, 24);
    // The block being corrected counts too: the target below uses the averages as they stand at
    // its end, yet applies from its first sample.
    follow (input, 1.0f);
    auto output = input;
    t.process (output);

    // The gain is the square root of a power ratio, held within about 12 dB either way, and the
    // floor avoids dividing by zero. Here the three blocks weigh nearly the same, with output
    // powers of 4, 0.25 and 1 times the input, so the target is roughly 0.76.
    const double target = std::clamp (std::sqrt (inputPower / std::max (outputPower, 1.0e-12)), 0.25, 4.0);
    ASSERT_GT (std::abs (target - 0.5), 0.05); // neither block's gain alone
    // Smoothing starts from unity, since no automatic gain was applied before this block.
    double smoothed = 1.0;
    for (int i = 0; i < n; ++i)
    {
        smoothed += (target - smoothed) * smoothCoeff;
        // Subtracting and adding one can round, so the form of this expression matters to the
        // exact comparison below.
        const auto gain = static_cast<float> ((1.0 * (smoothed - 1.0) + 1.0) * 1.0);
        // The processor sums its averages four samples at a time: the same
        // averages up to rounding, far below what moves a gain applied in float.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i) * gain) << ch << " " << i;
    }

    // A block measured while off, then a prepare: the averages start from
    // the next block alone, whose input and output powers are equal.
    t.set ("autoGain", 0.0f);
    t.set ("gainScale", 2.0f);
    auto before = noise (2, n, 25);
    t.process (before);
    // Must follow the doubled block, whose powers it has to discard.
    t.processor->prepareToPlay (fs, n);
    t.set ("gainScale", 1.0f);
    t.set ("autoGain", 1.0f);
    const auto fresh = noise (2, n, 26);
    auto afterPrepare = fresh;
    t.process (afterPrepare);
    // Equal powers give a target of exactly 1, so the output matches bit for bit. Had the doubled
    // block still counted, the target would be near 0.63 and the gain would slide below one.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (afterPrepare.getSample (ch, i), fresh.getSample (ch, i)) << ch << " " << i;
}

TEST (Processor, GainScaleIsNotSeenByTheInputMeter)
{
    TestProcessor t;
    t.processor->editorOpened(); // the meters run only while an editor is open
    t.set ("gainScale", 2.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // One sample of 0.5 sets the peak: -6.02 dB ahead of the scale, and 1.0, or 0 dB, after it.
    buffer.setSample (0, 100, 0.5f);
    t.process (buffer);
    EXPECT_NEAR (t.processor->getInputPeakDb(), -6.02f, 0.01f);
    EXPECT_NEAR (t.processor->getOutputPeakDb(), 0.0f, 0.01f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 1.0f);
}

TEST (Processor, ABlockLargerThanAnnouncedIsProcessedWhole)
{
    TestProcessor t (48000.0, 256);
    t.set ("outputGain", 6.0f);
    auto input = noise (2, 1000);
    auto output = input;
    juce::MidiBuffer midi;
    // Passes 1000 samples in one call to a processor prepared for 256. That is three full lengths
    // and a remainder of 232, and the loop below checks each sample, so a dropped tail or a gap at
    // a join would fail.
    t.processor->processBlock (output, midi);
    const double gain = std::pow (10.0, 6.0 / 20.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i) * gain, 1.0e-6) << i;
}
