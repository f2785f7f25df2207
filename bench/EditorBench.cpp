/*
 * Times an EngineBridge's state push and telemetry push separately, in microseconds per call. Each
 * benchmark builds its own BridgeBench, which sets up the processor and marks the bridge ready
 * before timing starts. The emitter keeps only the length of the latest message, which is reported
 * beside the time.
 */
#include "editor/EngineBridge.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A processor whose 24 bands all run 8-section cascades (96 dB/oct cuts),
// with a bridge whose page is ready and whose messages go nowhere.
struct BridgeBench
{
    BridgeBench()
    {
        processor.prepareToPlay (48000.0, 512);
        for (int i = 0; i < numBands; ++i)
        {
            setPlain (ParamIDs::bandParamId (i, "enabled"), 1.0f);
            setPlain (ParamIDs::bandParamId (i, "type"), i % 2 == 0 ? 2.0f : 4.0f);
            setPlain (ParamIDs::bandParamId (i, "slope"), 14.0f);
            // Linear 30 Hz steps: band 0 sits at 30 Hz, band 23 at 720 Hz.
            setPlain (ParamIDs::bandParamId (i, "freq"), 30.0f * static_cast<float> (i + 1));
        }
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // The lambda captures this, so a BridgeBench must stay where it was built. String::length
        // counts characters, which equals bytes only for ASCII text.
        bridge.setEmitter ([this] (const juce::Identifier&, const juce::String& json) { bytes = json.length(); });
        bridge.handleUiReady ({});
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    QuorvelEQAudioProcessor processor;
    // Declared after processor, so it is built from a live one and destroyed first.
    EngineBridge bridge { processor };
    int bytes = 0;
};

void pushState (benchmark::State& state)
{
    BridgeBench bench;
    int sections = 0;
    for (int i = 0; i < numBands; ++i)
        sections += bench.processor.readBandSnapshot (i).numSections;

    for (auto _ : state)
    {
        bench.bridge.pushState();
        benchmark::DoNotOptimize (bench.bytes);
    }
    state.counters["sections"] = sections;
    // A plain value from the last push, not a sum or rate.
    state.counters["bytes"] = bench.bytes;
}

void pushTelemetry (benchmark::State& state)
{
    BridgeBench bench;
    for (auto _ : state)
    {
        bench.bridge.pushTelemetry();
        benchmark::DoNotOptimize (bench.bytes);
    }
    state.counters["bytes"] = bench.bytes;
}
} // namespace

BENCHMARK (pushState)->Unit (benchmark::kMicrosecond);
BENCHMARK (pushTelemetry)->Unit (benchmark::kMicrosecond);
