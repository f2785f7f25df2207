// The bands' saturation stages after the Linear Phase FIR.
#include "plugin/PluginProcessor.h"

void QuorvelEQAudioProcessor::saturationPass (juce::AudioBuffer<float>&, int) noexcept {}
