#pragma once

#include "render/Failure.h"
#include "render/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class QuorvelEQAudioProcessor;

namespace Render
{
// One --set, checked against the processor's parameters.
struct ResolvedSetting
{
    juce::RangedAudioParameter* parameter = nullptr;
    float plainValue = 0.0f;
};

// Looks up every --set and reads its value; an unknown identifier or a value
// the parameter cannot take is a usage failure.
Outcome<std::vector<ResolvedSetting>> resolveSettings (QuorvelEQAudioProcessor& processor, const std::vector<ParameterSetting>& settings);

// Loads a state saved by the plug-in or the standalone program. Unlike the
// processor, which ignores a state it cannot read, a state named on the
// command line that does not load is a failure.
std::optional<Failure> loadStateFile (QuorvelEQAudioProcessor& processor, const juce::File& file);

// Defaults, then the state file, then the bank, then the settings in order.
std::optional<Failure> applySettings (QuorvelEQAudioProcessor& processor, const RenderOptions& options);
} // namespace Render
