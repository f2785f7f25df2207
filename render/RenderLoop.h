#pragma once

#include "render/Failure.h"
#include "render/InputFile.h"
#include "render/OutputFile.h"
#include "render/Progress.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Render
{
// Frames read, processed and written at a time: whole blocks, enough of
// them that file access costs little next to the processing.
int chunkFramesFor (int blockSize);

// Main bus stereo, the side-chain bus as the side-chain file has it (or
// off), then prepared for the input's rate and the block size.
std::optional<Failure> prepareProcessor (juce::AudioProcessor& processor, double sampleRate, int blockSize, int sideChainChannels);

struct RenderLoopOptions
{
    int blockSize = 512;
    int outputChannels = 2;
    bool keepLatency = false;
};

// Runs a prepared processor over the input block by block and writes what
// it gives. Mono input is processed as two equal channels; one output
// channel holds the mean of the two. Unless the latency is kept, the first
// latency samples of the output are skipped and as many samples of silence
// follow the input, so the output lines up with the input and is as long.
Outcome<RenderSummary> renderFile (juce::AudioProcessor& processor, const InputFile& input, const InputFile* sideChain, OutputFile& output,
                                   const RenderLoopOptions& options, ProgressDisplay& progress);
} // namespace Render
