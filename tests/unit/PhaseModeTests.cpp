#include "dsp/LinearPhaseEngine.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int delay = 2560;

using Signal = std::vector<float>;

struct Stereo
{
    Signal left, right;
};

// A prepared processor in a given phase mode, with plain-value setters.
struct PhaseRig
{
    explicit PhaseRig (int mode, double fs = 48000.0, int maxBlock = 4096) :
        sampleRate (fs),
        maximumBlock (maxBlock)
    {
        set (ParamIDs::processingMode, float (mode));
        processor.prepareToPlay (fs, maxBlock);
    }

    void set (const juce::String& id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    void setBand (int band, const char* suffix, float plain) { set (ParamIDs::bandParamId (band, suffix), plain); }

    float get (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // A Bell (or any shape) switched on, with the values the parameters actually hold afterwards.
    void addBand (int band, FilterType type, float freq, float gain, float q)
    {
        setBand (band, "enabled", 1.0f);
        setBand (band, "type", float (type));
        setBand (band, "freq", freq);
        setBand (band, "gain", gain);
        setBand (band, "q", q);
    }

    Stereo run (const Stereo& input, int blockSize)
    {
        Stereo out = input;
        juce::MidiBuffer midi;
        const int total = int (input.left.size());
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            float* channels[] = { out.left.data() + start, out.right.data() + start };
            juce::AudioBuffer<float> block (channels, 2, n);
            processor.processBlock (block, midi);
        }
        return out;
    }

    Stereo run (const Stereo& input) { return run (input, maximumBlock); }

    QuorvelEQAudioProcessor processor;
    double sampleRate;
    int maximumBlock;
};

Signal noise (int length, int seed, float amplitude = 0.5f)
{
    juce::Random random (seed);
    Signal s (static_cast<size_t> (length));
    for (auto& x : s)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return s;
}

Stereo stereoNoise (int length) { return { noise (length, 1), noise (length, 2) }; }

Stereo impulse (int length)
{
    Stereo s { Signal (static_cast<size_t> (length)), Signal (static_cast<size_t> (length)) };
    s.left[0] = s.right[0] = 1.0f;
    return s;
}

// Frequency response of a finite sequence, with sample `origin` taken as time 0.
std::complex<double> responseAt (const Signal& h, double f, double fs, int origin = 0)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += double (h[n]) * std::polar (1.0, -2.0 * pi * f / fs * (double (n) - origin));
    return sum;
}

// Cookbook peaking section, as a closed form of its magnitude.
double peakMagnitude (double f, double fs, double f0, double q, double gainDb)
{
    const double a = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * pi * f0 / fs;
    const double alpha = std::sin (w0) / (2.0 * q), c = std::cos (w0);
    const auto z = std::polar (1.0, -2.0 * pi * f / fs);
    const auto num = (1.0 + alpha * a) - 2.0 * c * z + (1.0 - alpha * a) * z * z;
    const auto den = (1.0 + alpha / a) - 2.0 * c * z + (1.0 - alpha / a) * z * z;
    return std::abs (num / den);
}

// RMS of out[n] - in[n - lag] over the samples where both exist.
double rmsDifference (const Signal& out, const Signal& in, int lag)
{
    double sum = 0.0;
    for (size_t n = size_t (lag); n < out.size(); ++n)
        sum += std::pow (double (out[n]) - in[n - size_t (lag)], 2.0);
    return std::sqrt (sum / double (out.size() - size_t (lag)));
}

double toDb (double x) { return 20.0 * std::log10 (x); }

// The 8 kHz, Q 0.5 all-pass written out independently (alpha = sin w0).
struct ReferenceAllPass
{
    explicit ReferenceAllPass (double fs)
    {
        const double w0 = 2.0 * pi * 8000.0 / fs, alpha = std::sin (w0), c = std::cos (w0);
        b0 = (1.0 - alpha) / (1.0 + alpha);
        b1 = -2.0 * c / (1.0 + alpha);
    }

    float process (float x)
    {
        // b2 = 1, a1 = b1, a2 = b0 for an all-pass.
        const double y = b0 * x + s1;
        s1 = b1 * x - b1 * y + s2;
        s2 = double (x) - b0 * y;
        return float (y);
    }

    double b0 = 0.0, b1 = 0.0, s1 = 0.0, s2 = 0.0;
};

// Runs the message loop until the processor reports the expected latency to
// the host, or two seconds have passed; returns what it reports.
int latencyAfterMessages (QuorvelEQAudioProcessor& processor, int expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (processor.getLatencySamples() != expected && juce::Time::getMillisecondCounter() < deadline)
    {
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return processor.getLatencySamples();
}

// Runs the message loop for a while, for checks that nothing changes.
void runMessages (int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32 (milliseconds);
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
}
} // namespace

TEST (PhaseModeLatency, LinearPhaseReports2560AtEverySampleRate)
{
    EXPECT_EQ (latencyForMode (0), 0);
    EXPECT_EQ (latencyForMode (1), 0);
    EXPECT_EQ (latencyForMode (2), 2560);

    for (const double fs : { 44100.0, 96000.0, 192000.0 })
        for (const int mode : { 0, 1, 2 })
        {
            PhaseRig rig (mode, fs, 256);
            EXPECT_EQ (rig.processor.getLatencySamples(), mode == 2 ? 2560 : 0) << fs << " Hz, mode " << mode;
        }
}

TEST (PhaseModeLatency, FollowsAModeSwitchOnTheMessageThread)
{
    PhaseRig rig (0, 48000.0, 512);
    const auto input = stereoNoise (512);
    ASSERT_EQ (rig.processor.getLatencySamples(), 0);

    for (const int mode : { 2, 1, 2, 0 })
    {
        rig.set (ParamIDs::processingMode, float (mode));
        rig.run (input);
        const int expected = mode == 2 ? 2560 : 0;
        EXPECT_EQ (latencyAfterMessages (rig.processor, expected), expected) << "mode " << mode;
    }

    // Bypass leaves the reported latency alone, whatever mode is selected.
    rig.set (ParamIDs::processingMode, 2.0f);
    rig.run (input);
    ASSERT_EQ (latencyAfterMessages (rig.processor, 2560), 2560);
    rig.set (ParamIDs::bypass, 1.0f);
    rig.set (ParamIDs::processingMode, 0.0f);
    rig.run (input);
    runMessages (100);
    EXPECT_EQ (rig.processor.getLatencySamples(), 2560);
}

TEST (LinearPhase, AllBandsOffDelaysByExactlyTheLatencyScaledByGainScale)
{
    PhaseRig rig (2);
    rig.set (ParamIDs::gainScale, 0.5f);
    const auto input = stereoNoise (3 * 4096);
    const auto out = rig.run (input, 300);

    for (size_t n = 0; n < input.left.size(); ++n)
    {
        const float wantL = n < delay ? 0.0f : 0.5f * input.left[n - delay];
        const float wantR = n < delay ? 0.0f : 0.5f * input.right[n - delay];
        ASSERT_NEAR (out.left[n], wantL, 2.0e-6f) << n;
        ASSERT_NEAR (out.right[n], wantR, 2.0e-6f) << n;
    }
    // Nothing at all leaves the FIFO before its first block is complete.
    for (size_t n = 0; n < 512; ++n)
        ASSERT_EQ (out.left[n], 0.0f);
}

TEST (LinearPhase, BellMatchesItsClosedFormAndIsSymmetricAboutTheLatency)
{
    for (const double fs : { 44100.0, 96000.0 })
    {
        PhaseRig rig (2, fs);
        rig.addBand (3, FilterType::Bell, 1000.0f, 12.0f, 1.0f);
        // A band that is off contributes nothing, whatever its settings.
        rig.setBand (7, "freq", 5000.0f);
        rig.setBand (7, "gain", -12.0f);
        const double f0 = rig.get ("b3_freq"), q = rig.get ("b3_q"), gain = rig.get ("b3_gain");
        const auto out = rig.run (impulse (8192)).left;

        const float peak = out[delay];
        EXPECT_GT (peak, 0.5f);
        for (int j = 1; j < 2048; ++j)
            ASSERT_NEAR (out[size_t (delay + j)], out[size_t (delay - j)], 1.0e-6f * peak) << j;
        for (size_t n = delay + 2048; n < out.size(); ++n)
            ASSERT_NEAR (out[n], 0.0f, 1.0e-6f * peak) << n;

        for (const double f : { 100.0, 250.0, 700.0, 1000.0, 1500.0, 4000.0, 12000.0, 20000.0 })
        {
            const auto h = responseAt (out, f, fs, delay);
            EXPECT_NEAR (toDb (std::abs (h)), toDb (peakMagnitude (f, fs, f0, q, gain)), 0.05) << fs << " Hz at " << f;
            // Zero phase about the latency.
            EXPECT_NEAR (std::arg (h), 0.0, 1.0e-3) << fs << " Hz at " << f;
        }
    }
}

TEST (LinearPhase, PlacementAndDynamicsDoNotChangeTheFilter)
{
    const auto input = stereoNoise (6000);
    const auto runWith = [&] (float placement, bool dynamic)
    {
        PhaseRig rig (2);
        rig.addBand (0, FilterType::Bell, 2000.0f, 9.0f, 2.0f);
        rig.setBand (0, "placement", placement);
        if (dynamic)
        {
            rig.setBand (0, "dynmode", float (DynamicMode::Auto));
            rig.setBand (0, "dynrange", -12.0f);
            rig.setBand (0, "dynthresh", -60.0f);
            rig.setBand (0, "dynattack", 0.1f);
        }
        return rig.run (input, 512);
    };

    const auto reference = runWith (float (Placement::Stereo), false);
    // The boost reaches both channels.
    EXPECT_GT (rmsDifference (reference.left, input.left, delay), 0.05);
    EXPECT_GT (rmsDifference (reference.right, input.right, delay), 0.05);

    struct Case
    {
        Placement placement;
        bool dynamic;
    };
    for (const auto c : { Case { Placement::Left, false }, Case { Placement::Side, false }, Case { Placement::Right, true } })
    {
        const auto out = runWith (float (c.placement), c.dynamic);
        EXPECT_EQ (out.left, reference.left) << int (c.placement) << " " << c.dynamic;
        EXPECT_EQ (out.right, reference.right) << int (c.placement) << " " << c.dynamic;
    }
}

TEST (LinearPhase, SaturationStillFollowsItsPlacement)
{
    Stereo input { Signal (8000), Signal (8000) };
    for (size_t n = 0; n < input.left.size(); ++n)
        input.left[n] = input.right[n] = 0.8f * float (std::sin (2.0 * pi * 1000.0 * double (n) / 48000.0));

    const auto runWith = [&] (bool saturate)
    {
        PhaseRig rig (2);
        rig.addBand (0, FilterType::Bell, 1000.0f, 0.0f, 1.0f);
        rig.setBand (0, "placement", float (Placement::Left));
        rig.setBand (0, "sat", saturate ? 1.0f : 0.0f);
        rig.setBand (0, "satdrive", 24.0f);
        rig.setBand (0, "satmix", 100.0f);
        return rig.run (input, 512);
    };

    const auto clean = runWith (false), saturated = runWith (true);
    EXPECT_EQ (saturated.right, clean.right);
    EXPECT_GT (rmsDifference (saturated.left, clean.left, 0), 0.05);
}

TEST (LinearPhase, OutputDoesNotDependOnTheHostBlockSize)
{
    const auto input = stereoNoise (3 * 4096 + 123);
    const auto runWith = [&] (int blockSize)
    {
        PhaseRig rig (2);
        rig.set (ParamIDs::gainScale, 0.8f);
        rig.addBand (0, FilterType::Bell, 300.0f, -6.0f, 0.7f);
        rig.addBand (5, FilterType::LowShelf, 120.0f, 4.0f, 0.7f);
        rig.addBand (9, FilterType::HighCut, 9000.0f, 0.0f, 1.0f);
        rig.setBand (9, "slope", 11.0f);
        return rig.run (input, blockSize);
    };

    const auto reference = runWith (4096);
    for (const int blockSize : { 1, 37, 512 })
    {
        const auto out = runWith (blockSize);
        EXPECT_EQ (out.left, reference.left) << blockSize;
        EXPECT_EQ (out.right, reference.right) << blockSize;
    }
}

TEST (LinearPhaseEngine, RedesignsOnceAtTheNextBlockAfterAnyChange)
{
    LinearPhaseEngine engine;
    engine.prepare (48000.0);
    LinearPhaseEngine::BandSettings bands {};
    for (auto& b : bands)
        b.enabled = false;
    bands[2].enabled = true;
    bands[2].gain = 6.0;

    float left[64] {}, right[64] {};
    engine.setBands (bands);
    engine.process (left, right, 64);
    engine.process (left, right, 64);
    ASSERT_EQ (engine.getKernelDesignCount(), 1);

    // Any field of any band counts, even one that cannot change the kernel.
    const std::vector<void (*) (LinearPhaseEngine::BandSettings&)> changes {
        [] (auto& s) { s[2].freq = 1200.0; }, [] (auto& s) { s[7].gain = 3.0; },      [] (auto& s) { s[2].placement = Placement::Mid; },
        [] (auto& s) { s[2].satMix = 0.5; },  [] (auto& s) { s[23].enabled = true; },
    };
    int expected = 1;
    for (size_t i = 0; i < changes.size(); ++i)
    {
        changes[i](bands);
        engine.setBands (bands);
        EXPECT_EQ (engine.getKernelDesignCount(), expected) << i;
        engine.process (left, right, 1);
        engine.setBands (bands);
        engine.process (left, right, 64);
        EXPECT_EQ (engine.getKernelDesignCount(), ++expected) << i;
    }

    // A mode change clears the audio but keeps the kernel.
    engine.reset();
    engine.process (left, right, 64);
    EXPECT_EQ (engine.getKernelDesignCount(), expected);

    // A new sample rate always redesigns.
    engine.prepare (96000.0);
    engine.setBands (bands);
    engine.process (left, right, 64);
    EXPECT_EQ (engine.getKernelDesignCount(), expected + 1);
}

TEST (LinearPhaseEngine, KernelIsAWindowedUnitImpulseWhenFlat)
{
    LinearPhaseEngine engine;
    engine.prepare (48000.0);
    LinearPhaseEngine::BandSettings bands {};
    for (auto& b : bands)
        b.enabled = false;
    engine.setBands (bands);
    engine.updateKernel();

    const auto& kernel = engine.getKernel();
    ASSERT_EQ (kernel.size(), 4096u);
    for (size_t k = 0; k < kernel.size(); ++k)
        ASSERT_NEAR (kernel[k], k == 2048 ? 1.0f : 0.0f, 1.0e-6f) << k;
}

TEST (PhaseModeSwitch, LinearPhaseRestartsSilentAndTheBandChainResumesWhereItStopped)
{
    const auto first = stereoNoise (3000), second = Stereo { noise (6000, 3), noise (6000, 4) },
               third = Stereo { noise (3000, 5), noise (3000, 6) };
    const auto configure = [] (PhaseRig& rig) { rig.addBand (0, FilterType::Bell, 1500.0f, 10.0f, 3.0f); };

    PhaseRig switching (1), staying (1);
    configure (switching);
    configure (staying);

    // An earlier Linear Phase run leaves its FIFO and tails behind, and does
    // not touch the band chain or the all-pass.
    switching.set (ParamIDs::processingMode, 2.0f);
    switching.run (second, 500);
    switching.set (ParamIDs::processingMode, 1.0f);
    EXPECT_EQ (switching.run (first, 500).left, staying.run (first, 500).left);

    switching.set (ParamIDs::processingMode, 2.0f);
    const auto linear = switching.run (second, 500);
    // The first 512 samples are exactly silent; then only the far ends of the
    // kernel's pre-ringing act on the new input, so nothing audible comes out
    // (a tail left over from an earlier Linear Phase run would).
    for (size_t n = 0; n < 512; ++n)
        ASSERT_EQ (linear.left[n], 0.0f) << n;
    for (size_t n = 512; n < 1536; ++n)
        ASSERT_NEAR (linear.left[n], 0.0f, 1.0e-5f) << n;
    EXPECT_GT (rmsDifference (linear.left, Signal (linear.left.size()), 0), 0.1);

    switching.set (ParamIDs::processingMode, 1.0f);
    const auto resumed = switching.run (third, 500);
    const auto reference = staying.run (third, 500);
    EXPECT_EQ (resumed.left, reference.left);
    EXPECT_EQ (resumed.right, reference.right);
}

TEST (LinearPhase, SoloIsDelayedToStayAlignedWithTheFilteredOutput)
{
    // An All Pass band leaves the kernel flat and is heard unfiltered when
    // soloed, so both paths must give the input delayed by the latency,
    // through the solo fade too.
    PhaseRig rig (2, 48000.0, 512);
    rig.addBand (0, FilterType::AllPass, 2000.0f, 0.0f, 1.0f);
    const auto input = stereoNoise (12000);
    rig.run (Stereo { Signal (3000), Signal (3000) });

    rig.processor.setSoloBand (0);
    const auto soloed = rig.run (input);
    for (size_t n = delay; n < input.left.size(); ++n)
    {
        ASSERT_NEAR (soloed.left[n], input.left[n - delay], 2.0e-6f) << n;
        ASSERT_NEAR (soloed.right[n], input.right[n - delay], 2.0e-6f) << n;
    }

    // A mode change empties the solo delay with the engine: nothing of the
    // earlier input comes back after switching into Linear Phase again.
    rig.set (ParamIDs::processingMode, 0.0f);
    rig.run (Stereo { Signal (1024), Signal (1024) });
    rig.set (ParamIDs::processingMode, 2.0f);
    const auto restarted = rig.run (input);
    for (size_t n = 0; n < delay; ++n)
        ASSERT_NEAR (restarted.left[n], 0.0f, 2.0e-6f) << n;
    for (size_t n = delay; n < input.left.size(); ++n)
        ASSERT_NEAR (restarted.left[n], input.left[n - delay], 2.0e-6f) << n;
}

TEST (NaturalPhase, IsTheBandChainFollowedByAnAllPassAt8kHz)
{
    PhaseRig natural (1), zero (0);
    for (auto* rig : { &natural, &zero })
        rig->addBand (4, FilterType::Bell, 3000.0f, 8.0f, 1.5f);
    const auto input = stereoNoise (5000);
    const auto chained = zero.run (input, 333);
    const auto out = natural.run (input, 333);

    ReferenceAllPass left (48000.0), right (48000.0);
    for (size_t n = 0; n < input.left.size(); ++n)
    {
        ASSERT_NEAR (out.left[n], left.process (chained.left[n]), 1.0e-6f) << n;
        ASSERT_NEAR (out.right[n], right.process (chained.right[n]), 1.0e-6f) << n;
    }

    // Unit magnitude and a phase of -180 degrees at 8 kHz, also after a new
    // sample rate (the all-pass is redesigned for it).
    // 48 kHz last: only a new rate clears the all-pass state that the noise left.
    for (const double fs : { 44100.0, 96000.0, 48000.0 })
    {
        natural.processor.prepareToPlay (fs, 4096);
        natural.setBand (4, "enabled", 0.0f);
        const auto h = natural.run (impulse (4096)).left;
        for (const double f : { 100.0, 1000.0, 8000.0, 15000.0 })
            EXPECT_NEAR (std::abs (responseAt (h, f, fs)), 1.0, 1.0e-4) << fs << " Hz at " << f;
        EXPECT_NEAR (std::abs (std::arg (responseAt (h, 8000.0, fs))), pi, 1.0e-3) << fs;
        // Unwrapped, the phase is past -270 degrees at 0.45 fs on its way to -360.
        const double unwrapped = std::arg (responseAt (h, 0.45 * fs, fs)) - 2.0 * pi;
        EXPECT_LT (unwrapped, -1.5 * pi) << fs;
        EXPECT_GT (unwrapped, -2.0 * pi) << fs;
    }
}
