// The LV2 bundle in a host of our own: what a Linux host sees of the
// plug-in and what it gets back from it.
#include "Lv2Host.h"

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>
#include <lv2/patch/patch.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

namespace
{
// Matches the default block length in Lv2World, because Lv2Instance::run accepts at most that many
// frames. Raising it here alone would make render hand over blocks that are too long.
constexpr int block = 512;

// A two-channel buffer that also holds the pointer pair run expects. in and out both fill the
// member ptrs and return its address, so a returned pair holds until the next in or out call on
// the same object, or until a channel reallocates. render keeps input and output in separate
// objects for this reason.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n = 0) :
        left (n),
        right (n)
    {
    }
    const float* const* in (size_t offset)
    {
        ptrs = { left.data() + offset, right.data() + offset };
        return ptrs.data();
    }
    float* const* out (size_t offset)
    {
        ptrs = { left.data() + offset, right.data() + offset };
        return ptrs.data();
    }
    std::array<float*, 2> ptrs {};
};

// The seed fixes the sequence, so a test can repeat its input. Left and right take alternate draws
// from one generator and therefore differ, which lets swapped or merged channels show up in a
// comparison.
Stereo noise (size_t frames, unsigned seed, float peak)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-peak, peak);
    Stereo s (frames);
    for (size_t i = 0; i < frames; ++i)
    {
        s.left[i] = value (random);
        s.right[i] = value (random);
    }
    return s;
}

// The phase comes from the sample index and is not accumulated, so rounding does not build up
// along the signal. Both channels carry the same wave.
Stereo sine (size_t frames, double hz, double rate, float peak)
{
    Stereo s (frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = peak * static_cast<float> (std::sin (2.0 * M_PI * hz * static_cast<double> (i) / rate));
    return s;
}

// Cuts the input into blocks and runs the last one short: 48000 frames make 93 blocks of 512 and
// one of 384. The instance keeps its state between calls, so consecutive renders continue one
// stream, and queued parameters go with the first block. A side chain must be at least as long as
// the input.
Stereo render (Lv2Instance& plugin, Stereo& input, Stereo* sideChain = nullptr)
{
    Stereo output (input.left.size());
    for (size_t at = 0; at < input.left.size(); at += block)
    {
        const auto n = static_cast<int> (std::min<size_t> (block, input.left.size() - at));
        plugin.run (input.in (at), sideChain != nullptr ? sideChain->in (at) : nullptr, output.out (at), n);
    }
    return output;
}

// Starts at sample from so that callers can leave out a filter's start-up. from must be below the
// vector's size, since the sum is divided by the number of samples left.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double (x[i]) * double (x[i]);
    return std::sqrt (sum / double (x.size() - from));
}

// Compares both signals over the same range, so the input's own level cancels out; twice the
// amplitude reads as about 6.02 dB. The input must not be silent there.
double gainDb (const std::vector<float>& out, const std::vector<float>& in, size_t from)
{
    return 20.0 * std::log10 (rms (out, from) / rms (in, from));
}

// Queues five messages with ids such as b0_type and b0_freq. They reach the plug-in with its next
// run, so a render has to follow before the band can be heard or saved.
void bell (Lv2Instance& plugin, int bandIndex, float hz, float db)
{
    const auto band = "b" + std::to_string (bandIndex) + "_";
    plugin.setParameter (band + "type", 0.0f);
    plugin.setParameter (band + "freq", hz);
    plugin.setParameter (band + "q", 1.0f);
    plugin.setParameter (band + "gain", db);
    plugin.setParameter (band + "enabled", 1.0f);
}

// Built on first use and then shared by the tests, so the bundle is looked up once. Being static,
// it outlives the instances local to a test, which hold a reference to it.
Lv2World& world()
{
    static Lv2World shared;
    return shared;
}
} // namespace

TEST (Lv2Bundle, DescribesAnEqualiserWithItsSideChainLatencyAndEveryParameter)
{
    auto& w = world();
    const auto* plugin = w.plugin();
    EXPECT_STREQ (lilv_node_as_string (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))),
                  "http://lv2plug.in/ns/lv2core#EQPlugin");
    // Stops the test here on failure, because the latency port index used next has a meaning only
    // if the plug-in has such a port.
    ASSERT_TRUE (lilv_plugin_has_latency (plugin));
    EXPECT_STREQ (lilv_node_as_string (
                      lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, lilv_plugin_get_latency_port_index (plugin)))),
                  "latency");

    // Main stereo in and out, and the side chain as a second, optional input pair.
    const auto audio = w.node ("http://lv2plug.in/ns/lv2core#AudioPort");
    const auto input = w.node ("http://lv2plug.in/ns/lv2core#InputPort");
    const auto optional = w.node ("http://lv2plug.in/ns/lv2core#connectionOptional");
    int ins = 0, outs = 0, optionalIns = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (! lilv_port_is_a (plugin, port, audio.get()))
            continue;
        if (lilv_port_is_a (plugin, port, input.get()))
        {
            ++ins;
            optionalIns += lilv_port_has_property (plugin, port, optional.get()) ? 1 : 0;
        }
        else
            ++outs;
    }
    // The side chain pair is counted among the inputs too: two main and two optional ports make 4.
    // Ports that are not audio were skipped above.
    EXPECT_EQ (ins, 4);
    EXPECT_EQ (optionalIns, 2);
    EXPECT_EQ (outs, 2);

    // Every parameter of the processor, in its order, with its name, range and default.
    QuorvelEQAudioProcessor processor;
    const auto expected = processor.getParameters();
    const auto listed = w.writableParameters();
    // The fixed number catches a parameter added or lost in the processor and the description
    // alike, which comparing the two with each other would miss. The size check after it keeps the
    // indexing in the loop within range.
    ASSERT_EQ (listed.size(), 568u);
    ASSERT_EQ (static_cast<size_t> (expected.size()), listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        // The processor lists its parameters through a base type; id, range and conversion need
        // the ranged one.
        const auto* p = dynamic_cast<juce::RangedAudioParameter*> (expected[static_cast<int> (i)]);
        ASSERT_NE (p, nullptr);
        const auto& d = listed[i];
        EXPECT_EQ (d.id, p->getParameterID().toStdString()) << i;
        EXPECT_EQ (d.label, p->getName (1024).toStdString()) << d.id;
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (d.minimum, range.start) << d.id;
        EXPECT_FLOAT_EQ (d.maximum, range.end) << d.id;
        // JUCE gives the default as a position from 0 to 1, while the description holds plain
        // units, so it is converted first.
        EXPECT_FLOAT_EQ (d.defaultValue, p->convertFrom0to1 (p->getDefaultValue())) << d.id;
    }
}

TEST (Lv2Bundle, DefaultsPassTheInputThroughBitForBitWithTheSideChainFed)
{
    Lv2Instance plugin (world(), 48000.0);
    auto input = noise (48000, 1, 0.5f);
    // Another seed and a higher peak than the input, so that any side chain signal leaking into
    // the output would break the exact comparison.
    auto sideChain = noise (48000, 2, 0.9f);
    const auto output = render (plugin, input, &sideChain);
    EXPECT_EQ (output.left, input.left);
    EXPECT_EQ (output.right, input.right);
    EXPECT_EQ (plugin.latency(), 0.0f);
}

TEST (Lv2Bundle, ABellSetThroughPatchMessagesBoostsItsFrequency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Lv2Instance plugin (world(), rate);
        bell (plugin, 0, 1000.0f, 6.0f);
        auto input = sine (static_cast<size_t> (rate), 1000.0, rate, 0.25f);
        const auto output = render (plugin, input);
        // Measures the second half of a one-second render, after the filter has settled. That half
        // holds 500 whole cycles of 1000 Hz, so no partial cycle skews the level.
        EXPECT_NEAR (gainDb (output.left, input.left, static_cast<size_t> (rate / 2)), 6.0, 0.05) << rate;

        // Far from it, the Bell leaves the level alone.
        Lv2Instance other (world(), rate);
        bell (other, 0, 1000.0f, 6.0f);
        auto low = sine (static_cast<size_t> (rate), 40.0, rate, 0.25f);
        const auto lowOut = render (other, low);
        EXPECT_NEAR (gainDb (lowOut.left, low.left, static_cast<size_t> (rate / 2)), 0.0, 0.1) << rate;
    }
}

TEST (Lv2Bundle, TheLatencyPortFollowsTheProcessingMode)
{
    // The processor tells its wrapper of a new latency from the message
    // thread, so the port shows it after a few blocks in real time.
    const auto latencyAfterAWhile = [] (Lv2Instance& plugin, Stereo& input, float expected)
    {
        // Gives up after 100 rounds of at least 10 ms each and returns the last latency seen, so a
        // failure shows the actual value. Each round renders because messages and port values move
        // with a run. If the latency already matches, nothing is rendered and a queued parameter
        // stays queued.
        for (int tries = 0; tries < 100 && plugin.latency() != expected; ++tries)
        {
            render (plugin, input);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return plugin.latency();
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Lv2Instance plugin (world(), rate);
        auto input = noise (block, 3, 0.5f);
        render (plugin, input);
        EXPECT_EQ (plugin.latency(), 0.0f) << rate;
        plugin.setParameter ("processingMode", 2.0f);
        EXPECT_EQ (latencyAfterAWhile (plugin, input, 2560.0f), 2560.0f) << rate;

        // At its defaults the Linear Phase path is that delay and nothing else.
        auto probe = noise (16 * block, 8, 0.5f);
        // The first 2560 output samples still belong to the audio rendered before the probe, so
        // the comparison starts after them and covers 8192 - 2560 = 5632 samples.
        const auto delayed = render (plugin, probe);
        double worst = 0.0;
        for (size_t i = 2560; i < probe.left.size(); ++i)
            worst = std::max (worst, std::abs (double (delayed.left[i]) - double (probe.left[i - 2560])));
        EXPECT_LT (worst, 1e-5) << rate;
        plugin.setParameter ("processingMode", 1.0f);
        EXPECT_EQ (latencyAfterAWhile (plugin, input, 0.0f), 0.0f) << rate;
    }
}

TEST (Lv2Bundle, TheHostsEnabledPortIsTheBypass)
{
    Lv2Instance plugin (world(), 48000.0);
    bell (plugin, 0, 1000.0f, 12.0f);
    auto input = noise (8 * block, 4, 0.5f);
    const auto on = render (plugin, input);
    // Shows that the bell changes the sound at all; without this the equality after bypassing
    // would prove nothing.
    EXPECT_NE (on.left, input.left);
    plugin.setEnabled (false);
    render (plugin, input); // the bypass crossfade, if any, runs out here
    const auto off = render (plugin, input);
    EXPECT_EQ (off.left, input.left);
    EXPECT_EQ (off.right, input.right);
}

TEST (Lv2Bundle, SavedStateRestoresIntoAFreshInstanceExactly)
{
    auto& w = world();
    auto input = noise (4 * block, 5, 0.5f);

    Lv2Instance first (w, 48000.0);
    bell (first, 3, 2500.0f, -4.5f);
    first.setParameter ("b7_enabled", 1.0f);
    first.setParameter ("b7_type", 2.0f);
    first.setParameter ("b7_freq", 80.0f);
    first.setParameter ("outputGain", 1.5f);
    first.setParameter ("processingMode", 1.0f);
    // Delivers the queued parameters. Saving before this run would store the state without them.
    render (first, input);
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> saved (first.saveState(), &lilv_state_free);
    ASSERT_NE (saved, nullptr);

    Lv2Instance second (w, 48000.0);
    second.restoreState (saved.get());
    // Gives the second instance the same four blocks the first has already processed, since the
    // exact comparison of the probes also depends on what the filters heard earlier.
    render (second, input);
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> again (second.saveState(), &lilv_state_free);
    // The state is the processor's own: every parameter, both banks and the histories.
    EXPECT_TRUE (lilv_state_equals (saved.get(), again.get()));

    auto probe = noise (8 * block, 6, 0.5f);
    const auto a = render (first, probe);
    const auto b = render (second, probe);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);

    // A fresh instance at defaults sounds different: the restore did something.
    Lv2Instance fresh (w, 48000.0);
    // Runs the same lead-in as the others, so the difference comes from the settings and not from
    // a missing warm-up.
    render (fresh, input);
    EXPECT_NE (render (fresh, probe).left, a.left);
}
