#pragma once

#include "editor/EngineBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class QuorvelEQAudioProcessor;

// The window content: one embedded browser view showing the compiled-in web
// console, and the native end of its bridge.
class QuorvelEQAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer,
                                            private juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit QuorvelEQAudioProcessorEditor (QuorvelEQAudioProcessor&);
    ~QuorvelEQAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // For the end-to-end test: the view that shows the page.
    juce::WebBrowserComponent* getBrowser() const noexcept { return browser.get(); }
    EngineBridge& getBridge() noexcept { return bridge; }

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    QuorvelEQAudioProcessor& processorRef;
    // Declared before the view: the view's listeners call into it.
    EngineBridge bridge;
    std::unique_ptr<juce::WebBrowserComponent> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelEQAudioProcessorEditor)
};
