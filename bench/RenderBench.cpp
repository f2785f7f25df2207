#include "bench/BenchSupport.h"
#include "render/RenderLoop.h"

namespace
{
// 24 static Bells spread over the spectrum, the same for both cases below.
void setTwentyFourBells (QuorvelEQAudioProcessor& processor)
{
    for (int band = 0; band < 24; ++band)
    {
        BenchSupport::setBand (processor, band, "enabled", 1.0f);
        BenchSupport::setBand (processor, band, "freq", static_cast<float> (30.0 * std::pow (16000.0 / 30.0, band / 23.0)));
        BenchSupport::setBand (processor, band, "gain", band % 2 == 0 ? 3.0f : -3.0f);
        BenchSupport::setBand (processor, band, "q", 1.0f);
    }
}

// The processor alone: processBlock on one 512-sample stereo block.
void processBlockTwentyFourBells (benchmark::State& state)
{
    QuorvelEQAudioProcessor processor;
    setTwentyFourBells (processor);
    processor.prepareToPlay (BenchSupport::sampleRate, BenchSupport::blockSize);
    juce::AudioBuffer<float> buffer (2, BenchSupport::blockSize);
    BenchSupport::fillNoise (buffer, 1);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    BenchSupport::reportRealtime (state, BenchSupport::blockSize);
}
BENCHMARK (processBlockTwentyFourBells)->UseRealTime();

// The whole render of a 60-second stereo 24-bit file, as quorvel-render
// does it: a processor set up, the file read, processed in 512-sample
// blocks and written, the result moved into place.
void renderSixtySecondsTwentyFourBells (benchmark::State& state)
{
    constexpr int frames = 60 * 48000;
    const juce::TemporaryFile input (".wav"), output (".wav");
    {
        juce::AudioBuffer<float> audio (2, frames);
        BenchSupport::fillNoise (audio, 1);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (input.getFile()), BenchSupport::sampleRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto _ : state)
    {
        // A new OUT each time: replacing one costs the file system's own
        // flush on rename, about 10 ms more here.
        state.PauseTiming();
        output.getFile().deleteFile();
        state.ResumeTiming();

        QuorvelEQAudioProcessor processor;
        setTwentyFourBells (processor);
        const auto opened = Render::openInputFile (formats, input.getFile().getFullPathName(), "input");
        const auto& in = std::get<Render::InputFile> (opened);
        Render::prepareProcessor (processor, in.sampleRate(), BenchSupport::blockSize, 0);
        auto created = Render::OutputFile::create (output.getFile().getFullPathName(), true, in.sampleRate(), 2, Render::OutputBits::int24,
                                                   Render::chunkFramesFor (BenchSupport::blockSize));
        auto& out = *std::get<std::unique_ptr<Render::OutputFile>> (created);
        Render::ProgressDisplay progress (stderr, false);
        const auto rendered = Render::renderFile (processor, in, nullptr, out, { BenchSupport::blockSize, 2, false }, progress);
        if (Render::failureOf (rendered) != nullptr || out.commit().has_value())
            state.SkipWithError ("render failed");
    }
    BenchSupport::reportRealtime (state, frames);
}
BENCHMARK (renderSixtySecondsTwentyFourBells)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace
