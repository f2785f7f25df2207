#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Render
{
// Every parameter of the processor in host order, with its kind, plain
// range, step, default and unit: as an aligned table, or as a JSON array.
juce::String parameterTable (const juce::AudioProcessor& processor);
juce::String parameterJson (const juce::AudioProcessor& processor);
} // namespace Render
