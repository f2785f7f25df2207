/*
 * Sets up a processor and runs a whole input through it, with file access and processing on two
 * threads. The files thread reads chunk k into slot k % numSlots, the calling thread processes it
 * in place, and the files thread writes it out. Three counters under one mutex say which thread
 * may touch a slot. prepareProcessor has to succeed first with the same block size, and again
 * before another render, since renderFile releases the processor's resources at its end.
 */
#include "render/RenderLoop.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Render
{
// The division rounds down to whole blocks: 512 gives 32 blocks or 16384 frames, 1000 gives 16
// blocks or 16000. A block above 16384 is a chunk by itself. blockSize must be at least 1.
int chunkFramesFor (int blockSize) { return blockSize * juce::jmax (1, 16384 / blockSize); }

std::optional<Failure> prepareProcessor (juce::AudioProcessor& processor, double sampleRate, int blockSize, int sideChainChannels)
{
    // Starting from the current layout leaves buses not named below as they are.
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

    // Offline mode, rate and block size are set before prepareToPlay, so the processor can rely on
    // them while it prepares.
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
    const double sampleRate = input.sampleRate();
    // processBlock works in place, so a slot must hold the larger of all inputs and all outputs.
    // Side-chain channels start at index 2, after the stereo main bus.
    const int numChannels = juce::jmax (2 + (sideChain != nullptr ? sideChain->numChannels() : 0), processor.getTotalNumOutputChannels());

    RenderSummary summary;
    summary.latency = processor.getLatencySamples();
    summary.latencyKept = options.keepLatency;
    summary.audioSeconds = static_cast<double> (input.numFrames()) / sampleRate;

    const juce::int64 inputFrames = input.numFrames();
    const juce::int64 skip = options.keepLatency ? 0 : summary.latency;
    const juce::int64 total = inputFrames + skip;
    // Rounds up so that a partial chunk counts. 40000 input frames with 1000 of latency to skip
    // make 41000 in total: three chunks of 16384, the last holding 8232 frames. A total of zero
    // gives no chunks, and both loops end at once.
    const juce::int64 numChunks = (total + chunk - 1) / chunk;
    const auto framesOf = [&] (juce::int64 k) { return static_cast<int> (juce::jmin<juce::int64> (chunk, total - k * chunk)); };

    // Reading and writing run on a thread of their own, a chunk ahead of
    // and behind the processing, so the files cost the render no time.
    constexpr int numSlots = 32;
    std::array<juce::AudioBuffer<float>, numSlots> slots;
    for (auto& slot : slots)
    {
        slot.setSize (numChannels, chunk);
        slot.clear();
    }

    const auto readChunk = [&] (juce::int64 k) -> std::optional<Failure>
    {
        auto& work = slots[static_cast<size_t> (k % numSlots)];
        const juce::int64 position = k * chunk;
        const int n = framesOf (k);
        if (! input.read (work, 0, 0, position, n))
            return renderFailure ("input " + input.file.getFullPathName().quoted() + ": read failed at frame " + juce::String (position));
        // The main bus is stereo even for a mono file, so the second channel needs the same
        // samples. The statistics below use fileChannels and do not count the copy.
        if (fileChannels == 1)
            work.copyFrom (1, 0, work, 0, 0, n);
        // Frames past the input's end are left out of the input level. With 40000 input frames,
        // the chunk at 32768 counts 7232 of its 8232. This has to happen before processing
        // overwrites the slot.
        summary.input.add (work, fileChannels, 0, static_cast<int> (juce::jlimit<juce::int64> (0, n, inputFrames - position)));
        if (sideChain != nullptr && ! sideChain->read (work, 2, 0, position, n))
            return renderFailure ("side chain " + sideChain->file.getFullPathName().quoted() + ": read failed at frame "
                                  + juce::String (position));
        return std::nullopt;
    };

    const auto writeChunk = [&] (juce::int64 k) -> std::optional<Failure>
    {
        auto& work = slots[static_cast<size_t> (k % numSlots)];
        const juce::int64 position = k * chunk;

        // The part of this chunk that lands inside the output.
        const juce::int64 first = juce::jmax (position, skip);
        // With 1000 frames to skip, chunk 0 writes 15384 frames from offset 1000, chunk 1 writes
        // 16384 and chunk 2 writes 8232: 40000 again, the input's length.
        const juce::int64 end = juce::jmin (position + framesOf (k), skip + inputFrames);
        // A latency longer than a chunk puts whole chunks before the output's start. They write
        // nothing but still count as written, which frees their slots.
        if (end <= first)
            return std::nullopt;
        const int offset = static_cast<int> (first - position);
        const int count = static_cast<int> (end - first);
        if (options.outputChannels == 1)
        {
            // The mean replaces the left channel before the level is measured, so the statistics
            // describe the mixed signal.
            float* left = work.getWritePointer (0, offset);
            const float* right = work.getReadPointer (1, offset);
            for (int i = 0; i < count; ++i)
                left[i] = static_cast<float> ((static_cast<double> (left[i]) + right[i]) * 0.5);
        }
        summary.output.add (work, options.outputChannels, offset, count);
        if (! output.write (work, offset, count))
            return renderFailure ("output " + output.getTarget().getFullPathName().quoted() + ": writing failed (disk full?)");
        return std::nullopt;
    };

    std::mutex mutex;
    std::condition_variable changed;
    // writtenCount <= processedCount <= readCount holds throughout. Chunks from writtenCount up to
    // processedCount wait to be written, and those from there up to readCount wait to be
    // processed. That split lets each thread use its slot's samples without holding the mutex.
    juce::int64 readCount = 0, processedCount = 0, writtenCount = 0;
    std::optional<Failure> failure;

    std::thread files (
        [&]
        {
            for (;;)
            {
                bool writing = false;
                juce::int64 k = 0;
                {
                    std::unique_lock<std::mutex> hold (mutex);
                    // A read needs a free slot: chunk 32 shares slot 0 with chunk 0, so it waits
                    // until chunk 0 is written. Without that limit a read would overwrite samples
                    // still in use.
                    changed.wait (hold,
                                  [&]
                                  {
                                      return failure.has_value() || writtenCount == numChunks || writtenCount < processedCount
                                             || (readCount < numChunks && readCount < writtenCount + numSlots);
                                  });
                    if (failure.has_value() || writtenCount == numChunks)
                        return;
                    // Writing first frees a slot for the next read.
                    writing = writtenCount < processedCount;
                    k = writing ? writtenCount : readCount;
                }
                // Runs outside the lock, so a slow disk does not hold up the processing thread.
                auto result = writing ? writeChunk (k) : readChunk (k);
                {
                    const std::lock_guard<std::mutex> hold (mutex);
                    // A failure leaves the counter alone. The next pass sees it and ends this
                    // thread, and the processing loop breaks at its next wait.
                    if (result.has_value())
                        failure = std::move (result);
                    else
                        ++(writing ? writtenCount : readCount);
                }
                changed.notify_all();
            }
        });

    juce::MidiBuffer midi;
    for (juce::int64 k = 0; k < numChunks; ++k)
    {
        {
            std::unique_lock<std::mutex> hold (mutex);
            changed.wait (hold, [&] { return failure.has_value() || k < readCount; });
            if (failure.has_value())
                break;
        }

        auto& work = slots[static_cast<size_t> (k % numSlots)];
        const int n = framesOf (k);
        for (int offset = 0; offset < n; offset += blockSize)
        {
            // Refers to the slot's own memory, so the results land where writeChunk looks for
            // them. The last block can be short: 8232 frames are 16 blocks of 512 and one of 40.
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), work.getNumChannels(), offset,
                                            juce::jmin (blockSize, n - offset));
            processor.processBlock (block, midi);
        }

        {
            const std::lock_guard<std::mutex> hold (mutex);
            // From here the slot belongs to the files thread and must not be touched by this one.
            processedCount = k + 1;
        }
        changed.notify_all();
        const juce::int64 done = k * chunk + n;
        progress.update (static_cast<double> (done) / static_cast<double> (total), static_cast<double> (done) / sampleRate);
    }
    // The thread captures locals by reference, so it has to end before they go. After the join,
    // failure and summary can be read without the lock.
    files.join();
    processor.releaseResources();

    if (failure.has_value())
        return *failure;
    return summary;
}
} // namespace Render
