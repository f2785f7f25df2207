#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace stateTest;

// Loads, bank switches, undo/redo and resets on the message thread while the
// audio thread runs blocks without pause. Every parameter value the audio
// thread reads must be one that some installed state holds for it: values
// may mix between states (each parameter is atomic on its own) but never
// tear or take a value no state has.
TEST (StateConcurrency, StateChangesWhileAudioRuns)
{
    const std::vector<juce::String> watched { "b0_freq", "b0_gain", "b0_enabled", "b5_q", "b5_type", "outputGain", "gainScale" };

    QuorvelEQAudioProcessor first, second;
    randomise (first, 1);
    randomise (second, 2);
    setPlain (first, ParamIDs::bypass, 0.0f);
    setPlain (second, ParamIDs::bypass, 0.0f);
    setPlain (second, ParamIDs::processingMode, first.parameters.getRawParameterValue (ParamIDs::processingMode)->load());
    const auto stateOne = save (first);
    const auto stateTwo = save (second);

    QuorvelEQAudioProcessor p;
    std::vector<std::vector<float>> allowed (watched.size());
    for (size_t i = 0; i < watched.size(); ++i)
        allowed[i] = { plain (p, watched[i]), plain (first, watched[i]), plain (second, watched[i]) };

    p.prepareToPlay (48000.0, 256);
    std::vector<std::atomic<float>*> raw;
    for (const auto& id : watched)
        raw.push_back (p.parameters.getRawParameterValue (id));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, unexpected { 0 }, nonFinite { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (5);
            while (! stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < buffer.getNumSamples(); ++n)
                        buffer.setSample (ch, n, random.nextFloat() * 0.5f - 0.25f);
                p.processBlock (buffer, midi);

                for (size_t i = 0; i < raw.size(); ++i)
                {
                    const float value = raw[i]->load();
                    if (std::none_of (allowed[i].begin(), allowed[i].end(), [value] (float v) { return nearlyEqual (value, v); }))
                        ++unexpected;
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < buffer.getNumSamples(); ++n)
                        if (! std::isfinite (buffer.getSample (ch, n)))
                            ++nonFinite;
                ++blocks;
            }
        });

    while (blocks.load() == 0)
        std::this_thread::yield();

    for (int round = 0; round < 24; ++round)
    {
        load (p, round % 2 == 0 ? stateOne : stateTwo);
        p.setABSlot (1 - p.abSlot);
        p.undo();
        p.redo();
        if (round % 5 == 0)
            p.resetToDefaults();
        p.setSoloBand (round % 3 == 0 ? round % numBands : -1);
        save (p);
    }

    // Let the audio thread see the last change before stopping it.
    const int seen = blocks.load();
    while (blocks.load() < seen + 4)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 4);
    EXPECT_EQ (unexpected.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
}
