// Spectrum analyser cost: on its own, and what "Maximum" pre and post add to
// a processor running 24 static Bell bands.
#include "bench/BenchSupport.h"
#include "dsp/PackedRealFft.h"
#include "dsp/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace BenchSupport;

void addCounters (benchmark::State& state)
{
    const double frames = double (state.iterations()) * blockSize;
    reportRealtime (state, blockSize);
    state.counters["perFrame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// (i) 24 static Bell bands, 512-sample blocks; Arg 0: both analysers off,
// Arg 1: pre and post on at "Maximum". The difference in perFrame is the
// analysers' cost per stereo frame.
void processorWithAnalyzers (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const bool on = state.range (0) != 0;
    QuorvelEQAudioProcessor processor;
    setPlain (processor, ParamIDs::analyzerPre, on ? 1.0f : 0.0f);
    setPlain (processor, ParamIDs::analyzerPost, on ? 1.0f : 0.0f);
    setPlain (processor, ParamIDs::analyzerRes, 3.0f);
    for (int i = 0; i < 24; ++i)
    {
        setPlain (processor, ParamIDs::bandParamId (i, "enabled"), 1.0f);
        setPlain (processor, ParamIDs::bandParamId (i, "freq"), float (30.0 * std::pow (2.0, 9.0 * i / 23.0)));
        setPlain (processor, ParamIDs::bandParamId (i, "gain"), i % 2 == 0 ? 4.0f : -4.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillNoise (input, 3);
    juce::MidiBuffer midi;
    // Let the coefficient glides settle so every block is the steady case.
    for (int b = 0; b < 200; ++b)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    addCounters (state);
}
BENCHMARK (processorWithAnalyzers)->Arg (0)->Arg (1);

// One analyser channel fed stereo blocks; Arg is the resolution index.
void analyzerPush (benchmark::State& state)
{
    SpectrumAnalyzer analyzer;
    analyzer.prepare (sampleRate);
    analyzer.setOptions (int (state.range (0)), 1, false, 4.5f);
    juce::AudioBuffer<float> input (2, blockSize);
    fillNoise (input, 3);

    for (auto _ : state)
    {
        analyzer.push (input.getReadPointer (0), input.getReadPointer (1), blockSize, 1);
        benchmark::DoNotOptimize (analyzer.display (1).data());
    }
    addCounters (state);
}
BENCHMARK (analyzerPush)->DenseRange (0, 3);

// The floor under analyzerPush/3: one 8192-point real forward transform
// (with the copy that stands in for the windowing pass), in µs.
void analyzerForwardFft8192 (benchmark::State& state)
{
    PackedRealFft fft (13);
    std::vector<float> input (8192);
    juce::Random random (5);
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), fft.signal());
        fft.forward();
        benchmark::DoNotOptimize (fft.spectrum());
    }
}
BENCHMARK (analyzerForwardFft8192)->Unit (benchmark::kMicrosecond);
} // namespace
