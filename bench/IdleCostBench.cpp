// What an instance costs at the shipped analyser settings, with and without
// an editor open: 48 kHz stereo, 512-sample blocks of noise. "realtime" is
// audio seconds processed per CPU second.
#include "bench/BenchSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace BenchSupport;

// The first count bands on as static Bells spread over the spectrum, every
// other parameter at its default.
void enableBells (QuorvelEQAudioProcessor& p, int count)
{
    for (int i = 0; i < count; ++i)
    {
        setBand (p, i, "enabled", 1.0f);
        setBand (p, i, "freq", static_cast<float> (40.0 * std::pow (1.25, i * 24.0 / count)));
        setBand (p, i, "gain", i % 2 == 0 ? 6.0f : -6.0f);
        setBand (p, i, "q", 1.0f);
    }
}

void runInstance (benchmark::State& state, int bells, bool editorOpen)
{
    QuorvelEQAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    enableBells (processor, bells);
    if (editorOpen)
        processor.editorOpened();

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillNoise (input, 1);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state, blockSize);
    if (editorOpen)
        processor.editorClosed();
}

void BM_InstanceDefaults (benchmark::State& state) { runInstance (state, 0, false); }
void BM_InstanceDefaultsEditorOpen (benchmark::State& state) { runInstance (state, 0, true); }
void BM_Instance24BellsDefaults (benchmark::State& state) { runInstance (state, 24, false); }

// A mix: 100 instances with three Bells each, one block of each in turn as a
// host runs them. "realtime" of 1 is one core's whole time.
void BM_Mix100Instances3Bells (benchmark::State& state)
{
    std::vector<std::unique_ptr<QuorvelEQAudioProcessor>> instances;
    std::vector<juce::AudioBuffer<float>> inputs, buffers;
    for (int i = 0; i < 100; ++i)
    {
        instances.push_back (std::make_unique<QuorvelEQAudioProcessor>());
        instances.back()->prepareToPlay (sampleRate, blockSize);
        enableBells (*instances.back(), 3);
        inputs.emplace_back (2, blockSize);
        fillNoise (inputs.back(), i + 1);
        buffers.emplace_back (2, blockSize);
    }
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (size_t i = 0; i < instances.size(); ++i)
        {
            buffers[i].makeCopyOf (inputs[i], true);
            instances[i]->processBlock (buffers[i], midi);
        }
        benchmark::ClobberMemory();
    }
    reportRealtime (state, blockSize);
}
} // namespace

BENCHMARK (BM_InstanceDefaults);
BENCHMARK (BM_InstanceDefaultsEditorOpen);
BENCHMARK (BM_Instance24BellsDefaults);
BENCHMARK (BM_Mix100Instances3Bells)->Unit (benchmark::kMicrosecond);
