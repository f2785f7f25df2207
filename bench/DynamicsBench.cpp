// Dynamic and saturated bands through processBlock: 48 kHz stereo,
// 512-sample blocks, analyser off. "realtime" is audio seconds per CPU
// second, "nsPerBandSample" the time per stereo sample and band.
#include "bench/BenchSupport.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace BenchSupport;
constexpr int programmeSeconds = 8;

// 24 Bell bands spread over the spectrum.
void configureBells (QuorvelEQAudioProcessor& p)
{
    auto* post = p.parameters.getParameter (ParamIDs::analyzerPost);
    post->setValueNotifyingHost (0.0f);
    for (int i = 0; i < 24; ++i)
    {
        setBand (p, i, "enabled", 1.0f);
        setBand (p, i, "freq", static_cast<float> (40.0 * std::pow (1.25, i)));
        setBand (p, i, "gain", i % 2 == 0 ? 3.0f : -3.0f);
        setBand (p, i, "q", 1.0f);
    }
}

// Programme-like material: noise under a slow 12 dB swell and 16 Hz bursts
// 24 dB high that decay fast, so the detectors cross their knees and the
// offsets keep moving.
juce::AudioBuffer<float> makeProgramme()
{
    const int n = programmeSeconds * static_cast<int> (sampleRate);
    juce::AudioBuffer<float> audio (2, n);
    std::mt19937 gen (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const double swell = 0.5 + 0.5 * std::sin (2.0 * pi * 0.7 * t);
        const double beat = std::exp (-60.0 * std::fmod (t, 0.0625));
        const double envelope = std::pow (10.0, (-42.0 + 12.0 * swell + 24.0 * beat) / 20.0);
        const double common = noise (gen);
        audio.setSample (0, i, static_cast<float> (envelope * (0.8 * common + 0.2 * noise (gen))));
        audio.setSample (1, i, static_cast<float> (envelope * (0.8 * common + 0.2 * noise (gen))));
    }
    return audio;
}

const juce::AudioBuffer<float>& programme()
{
    static const juce::AudioBuffer<float> audio = makeProgramme();
    return audio;
}

void run (benchmark::State& state, QuorvelEQAudioProcessor& processor)
{
    const auto& input = programme();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, position, blockSize);
        position = (position + blockSize) % (input.getNumSamples() - blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double frames = static_cast<double> (state.iterations()) * blockSize;
    reportRealtime (state, blockSize);
    state.counters["nsPerBandSample"] = benchmark::Counter (frames * 24.0 * 1.0e-9,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The dynamic settings of band i in (e).
BandParams dynamicBell (int i)
{
    BandParams p;
    p.freq = 40.0 * std::pow (1.25, i);
    p.gain = i % 2 == 0 ? 3.0 : -3.0;
    p.dynMode = DynamicMode::Auto;
    p.dynRange = i % 2 == 0 ? -18.0 : 12.0;
    p.dynThresh = -36.0 + (i % 4) * 4.0;
    return p;
}

// Share of band-samples in (e) whose offset triggers a redesign, from one
// untimed pass of 24 bands over two seconds of the programme.
double redesignShare()
{
    std::vector<Band> bands (24);
    for (int i = 0; i < 24; ++i)
    {
        bands[static_cast<size_t> (i)].prepare (sampleRate);
        bands[static_cast<size_t> (i)].setSettings (dynamicBell (i));
    }
    const auto& input = programme();
    long redesigns = 0, total = 0;
    for (int j = 0; j < 2 * static_cast<int> (sampleRate); ++j)
    {
        double l = input.getSample (0, j), r = input.getSample (1, j);
        for (auto& band : bands)
        {
            const auto before = band.dynamics.appliedOffset;
            band.process (l, r);
            redesigns += before != band.dynamics.appliedOffset ? 1 : 0;
            ++total;
        }
    }
    return static_cast<double> (redesigns) / static_cast<double> (total);
}

// (e) 24 Bell bands in Auto dynamic mode, alternately downward and upward.
void BM_Dynamic24BellsAuto (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    QuorvelEQAudioProcessor processor;
    configureBells (processor);
    for (int i = 0; i < 24; ++i)
    {
        const auto p = dynamicBell (i);
        setBand (processor, i, "dynmode", 1.0f);
        setBand (processor, i, "dynrange", static_cast<float> (p.dynRange));
        setBand (processor, i, "dynthresh", static_cast<float> (p.dynThresh));
    }
    processor.prepareToPlay (sampleRate, blockSize);
    run (state, processor);
    state.counters["redesignShare"] = redesignShare();
}

// (f) 24 Bell bands with Tape saturation, 12 dB drive, 100 % mix.
void BM_Saturated24BellsTape (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    QuorvelEQAudioProcessor processor;
    configureBells (processor);
    for (int i = 0; i < 24; ++i)
    {
        setBand (processor, i, "sat", 1.0f);
        setBand (processor, i, "satstyle", 0.0f);
        setBand (processor, i, "satdrive", 12.0f);
        setBand (processor, i, "satmix", 100.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);
    run (state, processor);
}

// The same Bells through the per-sample band path with the dynamics idle
// (Manual, range 0, every knee clamped: no logarithm, no redesign): what (e)
// costs before the knee and the redesign.
void BM_Idle24BellsFullPath (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    QuorvelEQAudioProcessor processor;
    configureBells (processor);
    for (int i = 0; i < 24; ++i)
    {
        setBand (processor, i, "dynmode", 2.0f);
        setBand (processor, i, "dynthresh", -60.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);
    run (state, processor);
}

// The same 24 static Bells without dynamics or saturation, as the floor.
void BM_Static24BellsProgramme (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    QuorvelEQAudioProcessor processor;
    configureBells (processor);
    processor.prepareToPlay (sampleRate, blockSize);
    run (state, processor);
}
} // namespace

BENCHMARK (BM_Dynamic24BellsAuto);
BENCHMARK (BM_Saturated24BellsTape);
BENCHMARK (BM_Idle24BellsFullPath);
BENCHMARK (BM_Static24BellsProgramme);
