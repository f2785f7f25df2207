// 24 static Bells at 48 kHz in 512-sample stereo blocks, through the VST3
// wrapper and through the LV2 wrapper: the two should cost the same.
#include "tests/lv2/Lv2Host.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// Band i: a Bell spread over the audible range, alternately +3 and -3 dB, Q 1.
struct BellSetting
{
    std::string id;
    float value;
};

std::vector<BellSetting> twentyFourBells()
{
    std::vector<BellSetting> settings;
    for (int i = 0; i < 24; ++i)
    {
        const auto band = "b" + std::to_string (i) + "_";
        settings.push_back ({ band + "enabled", 1.0f });
        // The LV2 run writes this number directly. The VST3 run turns an id ending in "_type" into
        // the text "Bell" instead.
        settings.push_back ({ band + "type", 0.0f });
        // Frequencies rise geometrically from 30 Hz at i = 0 to 16000 Hz at i = 23, so each band
        // lies about 1.31 times above the one before it: band 1 falls near 39.4 Hz.
        settings.push_back ({ band + "freq", static_cast<float> (30.0 * std::pow (16000.0 / 30.0, i / 23.0)) });
        settings.push_back ({ band + "gain", i % 2 == 0 ? 3.0f : -3.0f });
        settings.push_back ({ band + "q", 1.0f });
    }
    return settings;
}

// The fixed seed makes the signal repeatable: both benchmarks use seeds 1 and 2, so the two
// wrappers filter the same samples.
std::vector<float> noise (unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    std::vector<float> samples (blockSize);
    for (auto& s : samples)
        s = value (random);
    return samples;
}

void setFrames (benchmark::State& state)
{
    // Items are stereo frames, so an iteration counts 512, not 1024.
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize);
    // The counter is seconds of audio per second of processing. A block holds 512 / 48000 s, about
    // 10.67 ms, so an iteration taking 10.67 µs would show 1000.
    state.counters["x_realtime"] = benchmark::Counter (static_cast<double> (blockSize) / sampleRate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Vst3Wrapper24Bells (benchmark::State& state)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, QUORVEL_VST3_BUNDLE);
    juce::String error;
    // An empty scan gives a null plugin with an empty error text, so it ends in the same skip as a
    // failed instantiation.
    auto plugin = found.isEmpty() ? nullptr : formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    if (plugin == nullptr)
        return state.SkipWithError (("no VST3 instance: " + error).toRawUTF8());
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    // A hosted VST3 parameter knows its name, not our identifier: the LV2
    // description pairs the two (the VST3 wrapper moves the bypass last, so
    // the places differ).
    const auto described = Lv2World().writableParameters();
    const auto& params = plugin->getParameters();
    for (const auto& [id, value] : twentyFourBells())
    {
        // The lookup takes two steps: our identifier finds the LV2 description, then its label
        // finds the VST3 parameter of that name. An identifier without a description becomes
        // params.end(), so one test below catches both misses.
        const auto d = std::find_if (described.begin(), described.end(), [&] (const auto& p) { return p.id == id; });
        auto* const* p = d == described.end() ? params.end()
                                              : std::find_if (params.begin(), params.end(),
                                                              [&] (auto* q) { return q->getName (256) == juce::String (d->label); });
        // Skipping here keeps a run with fewer than 24 configured bands from being reported as a
        // valid timing.
        if (p == params.end())
            return state.SkipWithError (("no VST3 parameter for " + id).c_str());
        // Plain values through the parameter's own text, as a host's field would.
        const auto text = id.ends_with ("_type") ? juce::String ("Bell") : juce::String (value);
        (*p)->setValueNotifyingHost ((*p)->getValueForText (text));
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto left = noise (1), right = noise (2);
    juce::MidiBuffer midi;
    // Eight blocks are 4096 samples, about 85 ms, or some 8.5 of the bands' 10 ms glide time
    // constants.
    for (int i = 0; i < 8; ++i)
    {
        // The parameters reach the bands, the glides settle.
        buffer.copyFrom (0, 0, left.data(), blockSize);
        buffer.copyFrom (1, 0, right.data(), blockSize);
        plugin->processBlock (buffer, midi);
    }
    // An output sample exactly equal to its input is taken as a sign that the bands are not
    // filtering, in which case the timing would mean nothing.
    if (buffer.getSample (0, blockSize - 1) == left.back())
        return state.SkipWithError ("the VST3's bands did not take their settings");
    for (auto _ : state)
    {
        // processBlock overwrites its input, so the noise is restored for each iteration;
        // otherwise every pass would filter the previous output again. Both copies are part of the
        // measured time.
        buffer.copyFrom (0, 0, left.data(), blockSize);
        buffer.copyFrom (1, 0, right.data(), blockSize);
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setFrames (state);
    plugin->releaseResources();
}
BENCHMARK (BM_Vst3Wrapper24Bells);

void BM_Lv2Wrapper24Bells (benchmark::State& state)
{
    // The world is declared before the instance built from it, so it is destroyed after it.
    Lv2World world;
    Lv2Instance plugin (world, sampleRate);
    for (const auto& [id, value] : twentyFourBells())
        plugin.setParameter (id, value);

    const auto left = noise (1), right = noise (2);
    const float* in[] { left.data(), right.data() };
    std::vector<float> outLeft (blockSize), outRight (blockSize);
    float* out[] { outLeft.data(), outRight.data() };
    // Input and output are separate buffers here, so the noise survives each run and needs no
    // refilling. It also stays available for the comparison that follows.
    for (int i = 0; i < 8; ++i)
        plugin.run (in, nullptr, out, blockSize);
    if (outLeft.back() == left.back())
        return state.SkipWithError ("the LV2's bands did not take their settings");
    for (auto _ : state)
    {
        plugin.run (in, nullptr, out, blockSize);
        benchmark::DoNotOptimize (outLeft.data());
    }
    setFrames (state);
}
BENCHMARK (BM_Lv2Wrapper24Bells);
} // namespace
