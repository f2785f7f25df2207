#include "render/RenderLoop.h"

namespace Render
{
int chunkFramesFor (int blockSize) { return blockSize * juce::jmax (1, 16384 / blockSize); }

std::optional<Failure> prepareProcessor (juce::AudioProcessor& processor, double sampleRate, int blockSize, int sideChainChannels)
{
    auto layout = processor.getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::stereo();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::stereo();
    if (layout.inputBuses.size() > 1)
        layout.getChannelSet (true, 1) = sideChainChannels == 0   ? juce::AudioChannelSet::disabled()
                                         : sideChainChannels == 1 ? juce::AudioChannelSet::mono()
                                                                  : juce::AudioChannelSet::stereo();
    else if (sideChainChannels > 0)
        return renderFailure ("the processor has no side-chain input");

    if (! processor.setBusesLayout (layout))
        return renderFailure ("the processor does not accept a " + juce::String (sideChainChannels == 1 ? "mono" : "stereo")
                              + " side chain");

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return std::nullopt;
}

Outcome<RenderSummary> renderFile (juce::AudioProcessor& processor, const InputFile& input, const InputFile* sideChain, OutputFile& output,
                                   const RenderLoopOptions& options, ProgressDisplay& progress)
{
    const int blockSize = options.blockSize;
    const int chunk = chunkFramesFor (blockSize);
    const int fileChannels = input.numChannels();
    const int sideChainChannels = sideChain != nullptr ? sideChain->numChannels() : 0;
    const double sampleRate = input.sampleRate();

    juce::AudioBuffer<float> work (juce::jmax (2 + sideChainChannels, processor.getTotalNumOutputChannels()), chunk);
    work.clear();
    juce::MidiBuffer midi;

    RenderSummary summary;
    summary.latency = processor.getLatencySamples();
    summary.latencyKept = options.keepLatency;
    summary.audioSeconds = static_cast<double> (input.numFrames()) / sampleRate;

    const juce::int64 inputFrames = input.numFrames();
    const juce::int64 skip = options.keepLatency ? 0 : summary.latency;
    const juce::int64 total = inputFrames + skip;

    for (juce::int64 position = 0; position < total; position += chunk)
    {
        const int n = static_cast<int> (juce::jmin<juce::int64> (chunk, total - position));

        if (! input.read (work, 0, 0, position, n))
            return renderFailure ("input " + input.file.getFullPathName().quoted() + ": read failed at frame " + juce::String (position));
        if (fileChannels == 1)
            work.copyFrom (1, 0, work, 0, 0, n);
        summary.input.add (work, fileChannels, 0, static_cast<int> (juce::jlimit<juce::int64> (0, n, inputFrames - position)));

        if (sideChain != nullptr && ! sideChain->read (work, 2, 0, position, n))
            return renderFailure ("side chain " + sideChain->file.getFullPathName().quoted() + ": read failed at frame "
                                  + juce::String (position));

        for (int offset = 0; offset < n; offset += blockSize)
        {
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), work.getNumChannels(), offset,
                                            juce::jmin (blockSize, n - offset));
            processor.processBlock (block, midi);
        }

        // The part of this chunk that lands inside the output.
        const juce::int64 first = juce::jmax (position, skip);
        const juce::int64 end = juce::jmin (position + n, skip + inputFrames);
        if (end > first)
        {
            const int offset = static_cast<int> (first - position);
            const int count = static_cast<int> (end - first);
            if (options.outputChannels == 1)
            {
                float* left = work.getWritePointer (0, offset);
                const float* right = work.getReadPointer (1, offset);
                for (int i = 0; i < count; ++i)
                    left[i] = static_cast<float> ((static_cast<double> (left[i]) + right[i]) * 0.5);
            }
            summary.output.add (work, options.outputChannels, offset, count);
            if (! output.write (work, offset, count))
                return renderFailure ("output " + output.getTarget().getFullPathName().quoted() + ": writing failed (disk full?)");
        }

        progress.update (static_cast<double> (position + n) / static_cast<double> (total), static_cast<double> (position + n) / sampleRate);
    }

    processor.releaseResources();
    return summary;
}
} // namespace Render
