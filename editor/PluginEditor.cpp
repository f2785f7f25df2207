/*
 * Shows the page in a browser view and joins it to the bridge in both directions. Page events run
 * the bridge's handlers; a 50 ms timer drives the bridge, whose messages return to the page
 * through the emitter. Parameter changes only mark the state dirty, and a later tick does the
 * sending. The destructor takes these links down before the view goes.
 */
#include "editor/PluginEditor.h"

#include "editor/ResourceServer.h"
#include "plugin/PluginProcessor.h"

QuorvelEQAudioProcessorEditor::QuorvelEQAudioProcessorEditor (QuorvelEQAudioProcessor& p) :
    juce::AudioProcessorEditor (p),
    processorRef (p),
    bridge (p)
{
    // Wraps a bridge member function as an event listener. The inner lambda holds the handler by
    // value, since it outlives this constructor's locals.
    const auto bind = [this] (void (EngineBridge::*handler) (const juce::var&))
    { return [this, handler] (const juce::var& payload) { (bridge.*handler) (payload); }; };

    const auto options = juce::WebBrowserComponent::Options()
                             .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
                             .withNativeIntegrationEnabled()
                             .withResourceProvider ([] (const juce::String& path) { return serveResource (path); })
                             .withEventListener ("param", bind (&EngineBridge::handleParam))
                             .withEventListener ("selectBand", bind (&EngineBridge::handleSelectBand))
                             .withEventListener ("theme", bind (&EngineBridge::handleTheme))
                             .withEventListener ("init", bind (&EngineBridge::handleInit))
                             .withEventListener ("undo", bind (&EngineBridge::handleUndo))
                             .withEventListener ("redo", bind (&EngineBridge::handleRedo))
                             .withEventListener ("ab", bind (&EngineBridge::handleAB))
                             .withEventListener ("solo", bind (&EngineBridge::handleSolo))
                             .withEventListener ("uiReady", bind (&EngineBridge::handleUiReady));

    browser = std::make_unique<juce::WebBrowserComponent> (options);
    addAndMakeVisible (*browser);
    // The message goes as ASCII-escaped JSON text: the Linux view drops any
    // event whose text is not pure ASCII.
    bridge.setEmitter ([this] (const juce::Identifier& eventId, const juce::String& json)
                       { browser->emitEventIfBrowserIsVisible (eventId, json); });
    browser->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // The same id list is used for removal in the destructor, so it must not change while an
    // editor exists.
    for (const auto& id : EngineBridge::listenedParameterIds())
        processorRef.parameters.addParameterListener (id, this);

    setResizable (false, false);
    // This calls resized, so the view has to exist by now to be given its bounds.
    setSize (1200, 940);
    startTimer (50);
}

QuorvelEQAudioProcessorEditor::~QuorvelEQAudioProcessorEditor()
{
    // With the timer stopped first, no tick can run during the teardown. The emitter is cleared
    // before the view is destroyed because it dereferences the browser pointer without a check.
    stopTimer();
    for (const auto& id : EngineBridge::listenedParameterIds())
        processorRef.parameters.removeParameterListener (id, this);
    bridge.setEmitter (nullptr);
    browser.reset();
}

void QuorvelEQAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff0b1511)); }

void QuorvelEQAudioProcessorEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (0, 0, getWidth(), getHeight());
}

void QuorvelEQAudioProcessorEditor::timerCallback() { bridge.timerTick(); }

// Listeners may be called on the audio thread, so this does no more than set an atomic flag; the
// JSON is built on the message thread.
void QuorvelEQAudioProcessorEditor::parameterChanged (const juce::String&, float) { bridge.markStateDirty(); }
