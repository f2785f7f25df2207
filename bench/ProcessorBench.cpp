#include "bench/BenchSupport.h"

namespace
{
// processBlock at 48 kHz, 512-sample stereo blocks, every parameter at its
// default; "realtime" is audio seconds per CPU second.
void processBlockDefaults (benchmark::State& state)
{
    QuorvelEQAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    BenchSupport::reportRealtime (state, BenchSupport::blockSize);
}
BENCHMARK (processBlockDefaults);
} // namespace
