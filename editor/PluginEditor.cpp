#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"

QuorvelEQAudioProcessorEditor::QuorvelEQAudioProcessorEditor (QuorvelEQAudioProcessor& p) : juce::AudioProcessorEditor (p)
{
    setResizable (false, false);
    setSize (1200, 940);
}

void QuorvelEQAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff0b1511)); }
