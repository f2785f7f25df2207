#pragma once

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

// What every benchmark shares: 48 kHz, 512-sample stereo blocks, parameters
// set by plain value, and the "realtime" figure (audio seconds per CPU second).
namespace BenchSupport
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline void setPlain (QuorvelEQAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

inline void setBand (QuorvelEQAudioProcessor& processor, int band, const char* suffix, float plain)
{
    setPlain (processor, ParamIDs::bandParamId (band, suffix), plain);
}

// Uniform noise at half scale, the same for a given seed.
inline void fillNoise (juce::AudioBuffer<float>& buffer, int seed)
{
    juce::Random random (seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
}

// Call after the timing loop with the frames one iteration processes.
inline void reportRealtime (benchmark::State& state, double framesPerIteration)
{
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * framesPerIteration / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace BenchSupport
