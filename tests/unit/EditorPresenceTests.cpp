// The analysers, meters and band snapshots for the page run only while an
// editor is open; the host must not be able to tell whether one is.
#include "StateTestSupport.h"
#include "editor/EngineBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

// The framework's own step of its message loop, which it does not declare
// publicly.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace stateTest;

namespace
{
constexpr int blockSize = 256;

// Noise of a level that differs from block to block, the same for a given block.
void fillBlock (juce::AudioBuffer<float>& buffer, int block)
{
    juce::Random random (block + 1);
    const float level = 0.05f + 0.4f * static_cast<float> (block % 7) / 6.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
}

// An editor's native side, with its page loaded and its pushes kept.
struct OpenEditor
{
    explicit OpenEditor (QuorvelEQAudioProcessor& p) :
        bridge (p)
    {
        bridge.setEmitter ([this] (const juce::Identifier& id, const juce::String& json) { sent.emplace_back (id.toString(), json); });
        bridge.handleUiReady ({});
    }

    EngineBridge bridge;
    std::vector<std::pair<juce::String, juce::String>> sent;
};

void setBand (QuorvelEQAudioProcessor& p, int band, const char* suffix, float value)
{
    setPlain (p, ParamIDs::bandParamId (band, suffix), value);
}

// One session's edits at a given block: bands of every kind of work, automation,
// solo in and out, the three phase modes, bypass, the output stage and
// silent buffers, ending in Linear Phase.
void editAt (QuorvelEQAudioProcessor& p, int block)
{
    switch (block)
    {
        case 0:
            setBand (p, 0, "enabled", 1);
            setBand (p, 0, "freq", 200);
            setBand (p, 0, "gain", 6);
            setBand (p, 3, "enabled", 1);
            setBand (p, 3, "type", 2);
            setBand (p, 3, "freq", 80);
            setBand (p, 5, "enabled", 1);
            setBand (p, 5, "freq", 3000);
            setBand (p, 5, "dynmode", 1);
            setBand (p, 5, "dynrange", -9);
            setBand (p, 5, "dynthresh", -30);
            setBand (p, 7, "enabled", 1);
            setBand (p, 7, "placement", 3);
            setBand (p, 7, "sat", 1);
            setBand (p, 7, "satdrive", 12);
            setBand (p, 7, "satmix", 60);
            setPlain (p, ParamIDs::analyzerPre, 1);
            setPlain (p, ParamIDs::autoGain, 1);
            break;
        case 100: p.setSoloBand (3); break;
        case 140: p.setSoloBand (-1); break;
        case 160: setPlain (p, ParamIDs::processingMode, 1); break;
        case 220: setPlain (p, ParamIDs::processingMode, 2); break;
        case 260: p.setSoloBand (9); break; // a band that is off
        case 290: p.setSoloBand (-1); break;
        case 300: setPlain (p, ParamIDs::bypass, 1); break;
        case 310: setPlain (p, ParamIDs::bypass, 0); break;
        case 330:
            setPlain (p, ParamIDs::gainScale, 1.5f);
            setPlain (p, ParamIDs::outputPan, 0.3f);
            setPlain (p, ParamIDs::panMode, 1);
            setPlain (p, ParamIDs::analyzerRes, 3);
            break;
        case 360: setPlain (p, ParamIDs::processingMode, 0); break;
        case 390: setPlain (p, ParamIDs::processingMode, 2); break;
        default: break;
    }
    if (block >= 60 && block < 80)
        setBand (p, 0, "gain", static_cast<float> (block - 70));
}

// Whether the second run has an editor open at a block: several openings,
// each across different edits, closed at the end.
bool editorOpenAt (int block) { return (block >= 30 && block < 90) || (block >= 120 && block < 200) || (block >= 250 && block < 380); }

int latencyAfterMessages (QuorvelEQAudioProcessor& processor, int expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (processor.getLatencySamples() != expected && juce::Time::getMillisecondCounter() < deadline)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    return processor.getLatencySamples();
}
} // namespace

TEST (EditorPresence, TheHostHearsAndSeesTheSameWithOrWithoutAnEditor)
{
    constexpr int numBlocks = 420;
    QuorvelEQAudioProcessor bare, watched;
    std::unique_ptr<OpenEditor> editor;
    for (auto* p : { &bare, &watched })
        p->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        if (editorOpenAt (block) != (editor != nullptr))
            editor = editorOpenAt (block) ? std::make_unique<OpenEditor> (watched) : nullptr;
        for (auto* p : { &bare, &watched })
            editAt (*p, block);

        // Silent blocks now and then, flagged as such, and one short block.
        const int n = block == 45 ? 100 : blockSize;
        juce::AudioBuffer<float> partA (a.getArrayOfWritePointers(), 2, 0, n), partB (b.getArrayOfWritePointers(), 2, 0, n);
        if (block % 50 == 49)
        {
            partA.clear();
            partB.clear();
        }
        else
        {
            fillBlock (partA, block);
            fillBlock (partB, block);
        }
        bare.processBlock (partA, midi);
        watched.processBlock (partB, midi);
        if (editor != nullptr && block % 4 == 0)
            editor->bridge.timerTick();

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (partA.getReadPointer (ch), partB.getReadPointer (ch), sizeof (float) * static_cast<size_t> (n)), 0)
                << "block " << block << ", channel " << ch;
    }
    ASSERT_EQ (editor, nullptr);

    EXPECT_EQ (latencyAfterMessages (bare, 2560), 2560);
    EXPECT_EQ (latencyAfterMessages (watched, 2560), 2560);
    EXPECT_TRUE (sameValues (watched, allValues (bare)));
    EXPECT_EQ (save (watched), save (bare));
}

// An opening's first telemetry is of fresh data, whatever ran before it.
TEST (EditorPresence, AnOpeningStartsFromCleanAnalysersAndMetersAndCurrentSnapshots)
{
    QuorvelEQAudioProcessor p;
    setPlain (p, ParamIDs::analyzerPre, 1);
    p.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto run = [&] (int blocks, bool loud)
    {
        for (int block = 0; block < blocks; ++block)
        {
            if (loud)
                fillBlock (buffer, 3);
            else
                buffer.clear();
            p.processBlock (buffer, midi);
        }
    };
    const auto highest = [] (const SpectrumAnalyzer::Display& d) { return *std::max_element (d.begin(), d.end()); };

    auto editor = std::make_unique<OpenEditor> (p);
    run (40, true);
    ASSERT_GT (p.getInputPeakDb(), -20.0f);
    ASSERT_GT (highest (p.readSpectrum (0)), -60.0f);
    ASSERT_GT (highest (p.readSpectrum (1)), -60.0f);
    editor.reset();

    // Closed: loud blocks and a band edit the next editor has not seen.
    run (40, true);
    setBand (p, 2, "enabled", 1);
    setBand (p, 2, "gain", 9);
    run (1, true);
    run (20, false); // the bands ring out
    EXPECT_NEAR (p.readBandSnapshot (2).settings.gain, 9.0, 1e-5);
    EXPECT_TRUE (p.readBandSnapshot (2).settings.enabled);

    // Reopened: the floor until a block has run, then only what came since.
    editor = std::make_unique<OpenEditor> (p);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (highest (p.readSpectrum (ch)), SpectrumAnalyzer::floorDb) << ch;
    EXPECT_EQ (p.getInputPeakDb(), PeakMeter::floorDb);
    EXPECT_EQ (p.getOutputPeakDb(), PeakMeter::floorDb);
    editor->bridge.timerTick();
    const auto telemetry = juce::JSON::parse (editor->sent.back().second);
    EXPECT_EQ (static_cast<double> (telemetry["inPeakDb"]), -100.0);
    EXPECT_EQ (static_cast<double> (telemetry["pre"][100]), -120.0);

    run (12, false); // three analyses of silence at the default resolution
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (highest (p.readSpectrum (ch)), SpectrumAnalyzer::floorDb) << ch;
    EXPECT_EQ (p.getInputPeakDb(), PeakMeter::floorDb);
    EXPECT_EQ (p.getOutputPeakDb(), PeakMeter::floorDb);
    const auto state = juce::JSON::parse (editor->sent.front().second);
    ASSERT_EQ (editor->sent.front().first, "state");
    EXPECT_NEAR (static_cast<double> (state["bands"][2]["gain"]), 9.0, 1e-5);
}

// Editors open and close on this thread, pushing as they go, while an audio
// thread runs blocks with both analysers on and a host thread automates.
TEST (EditorPresenceConcurrency, EditorsOpenAndCloseWhileAudioRuns)
{
    QuorvelEQAudioProcessor p;
    setPlain (p, ParamIDs::analyzerPre, 1);
    setBand (p, 4, "enabled", 1);
    p.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int block = 0; ! stop.load(); ++block)
            {
                fillBlock (buffer, block);
                p.processBlock (buffer, midi);
            }
        });
    auto* gain = p.parameters.getParameter ("b4_gain");
    std::thread host (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
                gain->setValueNotifyingHost (static_cast<float> (i % 100) / 100.0f);
        });

    int telemetry = 0;
    for (int opening = 0; opening < 200; ++opening)
    {
        OpenEditor editor (p);
        for (int tick = 0; tick < 3; ++tick)
            editor.bridge.timerTick();
        for (const auto& [id, json] : editor.sent)
            if (id == "telemetry" && juce::JSON::parse (json)["pre"].size() > 0)
                ++telemetry;
    }
    stop = true;
    audio.join();
    host.join();
    EXPECT_EQ (telemetry, 600);
}
