#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuorvelEQAudioProcessor;

// STUB: the web console editor lands with the editor work.
class QuorvelEQAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit QuorvelEQAudioProcessorEditor (QuorvelEQAudioProcessor&);
    void paint (juce::Graphics&) override;
};
