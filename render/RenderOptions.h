#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace Render
{
// The sample formats the renderer writes.
enum class OutputBits
{
    int16,
    int24,
    float32
};

// One --set: the identifier and the value text as given.
struct ParameterSetting
{
    juce::String id, value;
};

// Everything the command line says, before any file is looked at.
struct RenderOptions
{
    juce::String inputPath, outputPath, statePath, sideChainPath;
    std::optional<int> bank;                // 0 = A, 1 = B
    std::vector<ParameterSetting> settings; // in command-line order
    std::optional<OutputBits> bits;         // empty: as the input
    std::optional<int> channels;            // empty: as the input
    int blockSize = 512;
    bool keepLatency = false;
    bool force = false;
    bool quiet = false;
    bool list = false;
    bool json = false;
    bool help = false;
};
} // namespace Render
