/*
 * Checks the plug-in through its VST3 wrapper: identity, parameter list, bus layouts, sound at the
 * defaults, reported latency and saved state. Tests that need a plug-in create their own through
 * HostedPlugin, so settings made in one do not carry over to the next. expectedParameters() is the
 * reference list, compared index by index, and processSine() supplies the audio for the sound and
 * latency tests. Changes that reach the host asynchronously are given time on the message loop
 * before they are checked.
 */
#include "HostFixture.h"

#include <cmath>
#include <vector>

namespace
{
struct ExpectedParameter
{
    // In the finished list the name includes the band prefix, and defaultText is what the
    // parameter prints for its default value.
    juce::String name, defaultText;
};

// The host-order parameter list: 16 globals, then 23 per band.
std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> list {
        { "Bypass", "Off" },
        { "Output", "0.00" },
        { "Auto Gain", "Off" },
        { "Gain Scale", "1.00" },
        { "Pan", "0.00" },
        { "Pan M/S", "Off" },
        { "Processing", "Zero Latency" },
        { "Phase", "Off" },
        { "Analyzer Pre", "Off" },
        { "Analyzer Post", "On" },
        { "Analyzer Freeze", "Off" },
        { "Analyzer Tilt", "4.5" },
        { "Analyzer Resolution", "High" },
        { "Analyzer Speed", "Medium" },
        { "Display Range", "12 dB" },
        { "Piano Roll", "Off" },
    };
    const std::vector<ExpectedParameter> band {
        { "On", "Off" },         { "Type", "Bell" },        { "Freq", "1000.00" },      { "Gain", "0.00" },
        { "Q", "1.000" },        { "Slope", "12" },         { "Place", "Stereo" },      { "Dyn", "Off" },
        { "Dyn Range", "0.00" }, { "Dyn Thresh", "-24.0" }, { "Dyn Attack", "10.00" },  { "Dyn Release", "100.0" },
        { "Ext SC", "Off" },     { "SC Filter", "Off" },    { "SC Low", "20.0" },       { "SC High", "20000.0" },
        { "Gain-Q", "Off" },     { "Analog", "Off" },       { "Analog Atten", "0.00" }, { "Saturation", "Off" },
        { "Sat Drive", "0.00" }, { "Sat Mix", "0.0" },      { "Sat Style", "Tape" },
    };
    // 16 globals and 24 * 23 band entries make 568. With i counted from 0, a band starts at index
    // 16 + 23 * i: "Band 2 On" is at 39, and the last entry is at 16 + 23 * 23 + 22 = 567.
    for (int i = 0; i < 24; ++i)
        for (const auto& p : band)
            list.push_back ({ "Band " + juce::String (i + 1) + " " + p.name, p.defaultText });
    return list;
}

// Matches the whole name, case included, and returns null when no parameter has it, so callers
// must check the result.
juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (256) == name)
            return p;
    return nullptr;
}

// Fills every channel, side chain included, with the same sine and processes it in place, so the
// buffer ends up holding the output of the last block. The phase runs on between blocks: with 512
// samples, the second block starts at 0.05 * 512 = 25.6 radians rather than at 0.
void processSine (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int blocks = 1)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * float (i + b * buffer.getNumSamples())));
        plugin.processBlock (buffer, midi);
    }
}
} // namespace

TEST (Host, DescribesThePlugin)
{
    const auto d = HostedPlugin::describe();
    EXPECT_EQ (d.name, "QUORVEL EQ");
    EXPECT_EQ (d.manufacturerName, "Quorvel");
    EXPECT_EQ (d.version, "0.2.0");
    EXPECT_EQ (d.category, "Fx|EQ");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
}

TEST (Host, ListsEveryParameterInOrderWithDefaults)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    const auto expected = expectedParameters();
    // Both sizes are asserted before the loop, which uses one index for the two lists.
    ASSERT_EQ (params.size(), 568);
    ASSERT_EQ (expected.size(), 568u);

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        const auto& e = expected[static_cast<size_t> (i)];
        EXPECT_EQ (p->getName (256), e.name) << "index " << i;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 256), e.defaultText) << e.name;
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << e.name;
        EXPECT_TRUE (p->isAutomatable()) << e.name;
    }

    // The host's bypass button and the console's BYPASS are one switch.
    EXPECT_EQ (plugin->getBypassParameter(), params[0]);
    EXPECT_EQ (plugin->getParameters()[16]->getName (256), "Band 1 On");
    EXPECT_EQ (plugin->getParameters()[567]->getName (256), "Band 24 Sat Style");
}

TEST (Host, AcceptsOnlyStereoMainBusesAndAMonoOrStereoSideChain)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (true), 2);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    using Set = juce::AudioChannelSet;
    // Input bus 0 is the main input and bus 1 the side chain, so the order of the two adds decides
    // which bus a set applies to.
    const auto layout = [] (Set in, Set sideChain, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.inputBuses.add (sideChain);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::disabled(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::disabled(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::disabled(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::createLCR(), Set::stereo())));
}

TEST (Host, ProcessesABlockUnchangedAtDefaults)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // Processing is in place, so the buffer needs a channel for each input of both buses; the main
    // output comes back in the first two.
    juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), 512);
    buffer.clear();
    processSine (*plugin, buffer);
    // The comparison is exact, with no tolerance: the expected value repeats the expression
    // processSine() uses for its first block, so any gain or rounding on the default path fails
    // here.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.25f * std::sin (0.05f * float (i))) << ch << ":" << i;
    plugin->releaseResources();
}

TEST (Host, SeesTheLinearPhaseLatency)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    auto* mode = findByName (*plugin, "Processing");
    ASSERT_NE (mode, nullptr);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), 512);

    // The two blocks run audio through the new mode, and the 40 rounds of 10 ms then give the
    // latency change about 400 ms to reach the host.
    const auto switchTo = [&] (float normalised)
    {
        mode->setValueNotifyingHost (normalised);
        processSine (*plugin, buffer, 2);
        for (int i = 0; i < 40; ++i)
            HostedPlugin::pumpMessages (10);
    };

    // The three modes sit at 0, 0.5 and 1 on the normalised scale. 2560 samples are about 53 ms at
    // 48 kHz.
    switchTo (1.0f);
    EXPECT_EQ (mode->getText (mode->getValue(), 256), "Linear Phase");
    EXPECT_EQ (plugin->getLatencySamples(), 2560);

    switchTo (0.5f);
    EXPECT_EQ (mode->getText (mode->getValue(), 256), "Natural Phase");
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    // Natural phase already reports 0, so linear phase is selected again first; otherwise the last
    // check could not show that leaving it brings the latency back down.
    switchTo (1.0f);
    switchTo (0.0f);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

TEST (Host, StateRoundTripsThroughTheWrapper)
{
    auto first = HostedPlugin::create();
    auto second = HostedPlugin::create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // The fixed seed gives the same settings on each run, so a failure can be repeated.
    juce::Random random (20261220);
    for (auto* p : first->getParameters())
    {
        const int steps = p->getNumSteps();
        // A stepped parameter gets one of its exact positions: 3 steps give 0, 0.5 or 1. The value
        // 0x7fffffff is JUCE's step count for a continuous parameter, which takes any value from 0
        // up to 1.
        const float value = steps > 1 && steps < 0x7fffffff ? float (random.nextInt (steps)) / float (steps - 1) : random.nextFloat();
        p->setValueNotifyingHost (value);
    }

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 8u);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    HostedPlugin::pumpMessages (50);

    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    // Display texts are compared here so that a mismatch names the parameter and shows both
    // settings, which the comparison of whole states below cannot do.
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ (a[i]->getText (a[i]->getValue(), 256), b[i]->getText (b[i]->getValue(), 256)) << a[i]->getName (256);

    // Everything the state holds (the parameters and the A/B slot and bank)
    // comes back identical.
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (saved, again);
}
