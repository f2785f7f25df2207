// The band chain through processBlock: 48 kHz stereo, 512-sample blocks,
// analyser off. "realtime" is audio seconds processed per CPU second.
#include "bench/BenchSupport.h"
#include "dsp/FilterDesign.h"
#include "dsp/StereoPair.h"

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace BenchSupport;

// 24 enabled bands of one type, spread over the spectrum.
void configure (QuorvelEQAudioProcessor& p, int type, int slope)
{
    setPlain (p, ParamIDs::analyzerPost, 0.0f);
    for (int i = 0; i < 24; ++i)
    {
        setBand (p, i, "enabled", 1.0f);
        setBand (p, i, "type", static_cast<float> (type));
        setBand (p, i, "slope", static_cast<float> (slope));
        setBand (p, i, "freq", static_cast<float> (40.0 * std::pow (1.25, i)));
        setBand (p, i, "gain", i % 2 == 0 ? 6.0f : -6.0f);
        setBand (p, i, "q", 1.0f);
    }
}

void runChain (benchmark::State& state, int type, int slope, bool automate)
{
    QuorvelEQAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    configure (processor, type, slope);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    std::mt19937 gen (1);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < blockSize; ++n)
            input.setSample (ch, n, noise (gen));
    juce::MidiBuffer midi;
    int block = 0;

    // Automation reaches the parameter objects directly, as a host's does,
    // with the normalised values its lanes hold: the two frequency sets and
    // the 24 gain steps are converted once, outside the timed loop.
    struct Lane
    {
        juce::RangedAudioParameter* freq;
        juce::RangedAudioParameter* gain;
        std::array<float, 2> freqs;
    };
    std::vector<Lane> lanes;
    std::array<float, 24> gains {};
    for (int i = 0; i < 24; ++i)
    {
        auto* freq = processor.parameters.getParameter (ParamIDs::bandParamId (i, "freq"));
        auto* gain = processor.parameters.getParameter (ParamIDs::bandParamId (i, "gain"));
        const double f = 40.0 * std::pow (1.25, i);
        lanes.push_back (
            { freq, gain, { freq->convertTo0to1 (static_cast<float> (f * 1.05)), freq->convertTo0to1 (static_cast<float> (f * 0.95)) } });
        gains[static_cast<size_t> (i)] = gain->convertTo0to1 (static_cast<float> (i - 12));
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);

        if (automate)
            for (const auto& lane : lanes)
            {
                lane.freq->setValueNotifyingHost (lane.freqs[static_cast<size_t> (block % 2)]);
                lane.gain->setValueNotifyingHost (gains[static_cast<size_t> (block % 24)]);
            }
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++block;
    }

    reportRealtime (state, blockSize);
}

// Yardsticks for a shared machine: a plain double-precision TDF-II cascade of
// 24 sections per channel, sample by sample, without the processor around it,
// in three forms. The reference figures quoted for this machine class (about
// 240x plain, 480x with both channels in one SSE2 register) match the
// channel-by-channel and paired forms, which differ by two; the interleaved
// form lets the core overlap the two channels' chains and runs faster than
// the plain figure, so it is the stricter yardstick.
std::array<std::array<BiquadSection, 24>, 2> yardstickCascades()
{
    std::array<std::array<BiquadSection, 24>, 2> cascades;
    for (auto& cascade : cascades)
        for (size_t k = 0; k < cascade.size(); ++k)
        {
            designPeak (cascade[k], sampleRate, 40.0 * std::pow (1.25, static_cast<double> (k)), 1.0, k % 2 == 0 ? 6.0 : -6.0);
            cascade[k].snapToTarget();
        }
    return cascades;
}

// Both channels in one loop, section by section.
void BM_PlainCascade24Reference (benchmark::State& state)
{
    auto cascades = yardstickCascades();
    std::vector<float> left (blockSize, 0.1f), right (blockSize, -0.1f);

    for (auto _ : state)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            double l = left[static_cast<size_t> (n)], r = right[static_cast<size_t> (n)];
            for (size_t k = 0; k < 24; ++k)
            {
                l = cascades[0][k].process (l);
                r = cascades[1][k].process (r);
            }
            left[static_cast<size_t> (n)] = static_cast<float> (l);
            right[static_cast<size_t> (n)] = static_cast<float> (r);
        }
        benchmark::DoNotOptimize (left.data());
    }

    reportRealtime (state, blockSize);
}

// One channel's block after the other's.
void BM_PlainCascade24ChannelByChannel (benchmark::State& state)
{
    auto cascades = yardstickCascades();
    std::array<std::vector<float>, 2> channels { std::vector<float> (blockSize, 0.1f), std::vector<float> (blockSize, -0.1f) };

    for (auto _ : state)
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (auto& sample : channels[ch])
            {
                double x = sample;
                for (auto& section : cascades[ch])
                    x = section.process (x);
                sample = static_cast<float> (x);
            }
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize (channels[0].data());
    }

    reportRealtime (state, blockSize);
}

// Both channels side by side in one SSE2 register.
void BM_PlainCascade24Sse2Pair (benchmark::State& state)
{
    const auto designed = yardstickCascades();
    struct Section
    {
        StereoPair b0, b1, b2, a1, a2, s1, s2;
    };
    std::array<Section, 24> sections;
    for (size_t k = 0; k < sections.size(); ++k)
    {
        const auto& d = designed[0][k];
        sections[k] = { StereoPair::both (d.b0), StereoPair::both (d.b1), StereoPair::both (d.b2), StereoPair::both (d.a1),
                        StereoPair::both (d.a2), StereoPair::both (0.0),  StereoPair::both (0.0) };
    }
    std::vector<float> left (blockSize, 0.1f), right (blockSize, -0.1f);

    for (auto _ : state)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            auto x = StereoPair::of (left[static_cast<size_t> (n)], right[static_cast<size_t> (n)]);
            for (auto& s : sections)
            {
                const auto y = s.b0 * x + s.s1;
                s.s1 = s.b1 * x - s.a1 * y + s.s2;
                s.s2 = s.b2 * x - s.a2 * y;
                x = y;
            }
            left[static_cast<size_t> (n)] = static_cast<float> (x.left());
            right[static_cast<size_t> (n)] = static_cast<float> (x.right());
        }
        benchmark::DoNotOptimize (left.data());
    }

    reportRealtime (state, blockSize);
}

void BM_BandChain24BellsStatic (benchmark::State& state) { runChain (state, 0, 5, false); }
void BM_BandChain24BandsAutomated (benchmark::State& state) { runChain (state, 0, 5, true); }
void BM_BandChain24HighCuts96 (benchmark::State& state) { runChain (state, 4, 14, false); }
void BM_BandChain24Brickwalls (benchmark::State& state) { runChain (state, 4, 15, false); }
} // namespace

BENCHMARK (BM_PlainCascade24Reference);
BENCHMARK (BM_PlainCascade24ChannelByChannel);
BENCHMARK (BM_PlainCascade24Sse2Pair);
BENCHMARK (BM_BandChain24BellsStatic);
BENCHMARK (BM_BandChain24BandsAutomated);
BENCHMARK (BM_BandChain24HighCuts96);
BENCHMARK (BM_BandChain24Brickwalls);
