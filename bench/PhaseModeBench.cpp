// Linear Phase cost: steady filtering, kernel redesign, and the FFT engine behind it.
#include "bench/BenchSupport.h"
#include "dsp/LinearPhaseEngine.h"
#include "dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace BenchSupport;

// Band i at a log-spaced frequency from 30 Hz to about 16 kHz.
double bandFrequency (int i) { return 30.0 * std::pow (2.0, 9.0 * i / 23.0); }

// (g) Linear Phase with all 24 bands on and steady settings, 512-sample blocks.
void linearPhaseSteady (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    QuorvelEQAudioProcessor processor;
    setPlain (processor, ParamIDs::processingMode, 2.0f);
    // The analyser has its own case; this one measures the equaliser path.
    setPlain (processor, ParamIDs::analyzerPost, 0.0f);
    for (int i = 0; i < numBands; ++i)
    {
        setPlain (processor, ParamIDs::bandParamId (i, "enabled"), 1.0f);
        setPlain (processor, ParamIDs::bandParamId (i, "freq"), float (bandFrequency (i)));
        setPlain (processor, ParamIDs::bandParamId (i, "gain"), i % 2 == 0 ? 4.0f : -4.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillNoise (input, 7);
    juce::MidiBuffer midi;
    buffer.makeCopyOf (input);
    processor.processBlock (buffer, midi);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state, blockSize);
}
BENCHMARK (linearPhaseSteady);

// The FIR engine alone on the same 512-sample blocks, without the processor's other stages.
void linearPhaseEngineSteady (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    LinearPhaseEngine engine;
    engine.prepare (sampleRate);
    LinearPhaseEngine::BandSettings bands {};
    for (int i = 0; i < numBands; ++i)
    {
        bands[size_t (i)].freq = bandFrequency (i);
        bands[size_t (i)].gain = i % 2 == 0 ? 4.0 : -4.0;
    }
    engine.setBands (bands);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    fillNoise (input, 7);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        engine.setBands (bands);
        engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state, blockSize);
}
BENCHMARK (linearPhaseEngineSteady);

// (h) One kernel design from 24 bands: Arg 0 = Bells, Arg 1 = 96 dB/oct cuts.
void linearPhaseKernelDesign (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    LinearPhaseEngine engine;
    engine.prepare (sampleRate);

    LinearPhaseEngine::BandSettings bands {};
    const bool cuts = state.range (0) == 1;
    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[size_t (i)];
        band.freq = bandFrequency (i);
        band.gain = i % 2 == 0 ? 4.0 : -4.0;
        if (cuts)
        {
            band.type = i < numBands / 2 ? FilterType::LowCut : FilterType::HighCut;
            band.slope = 14;
        }
    }
    engine.setBands (bands);
    state.SetLabel (cuts ? "24 cuts at 96 dB/oct" : "24 Bells");

    for (auto _ : state)
    {
        engine.updateKernel();
        benchmark::DoNotOptimize (engine.getKernel().data());
    }
}
BENCHMARK (linearPhaseKernelDesign)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One 8192-point real forward + inverse pair, the Linear Phase engine's FFT,
// with the copy in that stands in for the engine's block write.
void fftPair8192 (benchmark::State& state)
{
    RealFft fft (13);
    std::vector<float> input (8192);
    juce::Random random (3);
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), fft.signal());
        fft.forward();
        fft.inverse();
        benchmark::DoNotOptimize (fft.signal());
    }
    state.SetLabel (QUORVEL_USE_FFTW ? "FFTW" : "JUCE fallback");
}
BENCHMARK (fftPair8192)->Unit (benchmark::kMicrosecond);
} // namespace
