#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <stdexcept>

// One processor and its editor in a real window at the screen's top left,
// with audio blocks run in real time on the message thread. A scenario runs
// on a thread of its own and drives the session through blocking calls; any
// call that fails or times out throws ScenarioFailure, which ends the
// scenario as failed.
struct ScenarioFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class EditorSession final : private juce::Timer
{
public:
    // Fills one block of input; sampleIndex counts frames from the session's start.
    using Signal = std::function<void (juce::AudioBuffer<float>& block, juce::int64 sampleIndex)>;

    static constexpr int blockSize = 960;
    static constexpr double sampleRate = 48000.0;

    EditorSession (juce::File artefactFolder);
    ~EditorSession() override;

    // --- Called from the scenario thread -----------------------------------
    // Runs fn on the message thread and waits for it.
    void onMessageThread (std::function<void()> fn);
    // Evaluates a script in the page and returns its value, carried as JSON
    // (a script that throws is a failure; undefined comes back void).
    juce::var eval (const juce::String& script);
    juce::var evalJson (const juce::String& expression); // the same, for scenarios that stringify themselves
    // Polls condition every 20 ms until it holds; throws after timeoutMs
    // (generous: a loaded two-core machine renders the view slowly).
    void waitUntil (const juce::String& what, std::function<bool()> condition, int timeoutMs = 20000);
    void pause (int ms);

    // A parameter's plain value (dB, Hz, index...).
    float param (const juce::String& id) const;
    void setParam (const juce::String& id, float plainValue);
    QuorvelEQAudioProcessor& getProcessor() noexcept { return *processor; }
    void setSignal (Signal signal);

    // The screen rectangle of the first element matching a CSS selector.
    juce::Rectangle<int> screenRectOf (const juce::String& selector);
    // Real X input through xdotool, in screen coordinates.
    void xdotool (const juce::StringArray& args);
    void moveTo (juce::Point<int> p);
    void press();
    void release();
    void click (juce::Point<int> p);
    // A press at from, moves in steps, a release at to.
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12);
    void wheel (juce::Point<int> p, int notches); // > 0 up
    void key (const juce::String& keys);          // xdotool key names, e.g. "Up", "shift+Up"

    // The editor's pixels now; saved as <artefactFolder>/<name>.png.
    juce::Image screenshot (const juce::String& name);
    static juce::Colour pixel (const juce::Image& image, juce::Point<int> editorPoint);

    void log (const juce::String& text) const;

    // --- Message thread ------------------------------------------------------
    bool isPageReady() const;
    void close();

private:
    void timerCallback() override;

    juce::File artefacts;
    std::unique_ptr<QuorvelEQAudioProcessor> processor;
    std::unique_ptr<QuorvelEQAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    Signal signal;
    juce::int64 samplesRun = 0;
    juce::Random random { 1 };
};

// A scenario registers itself by name from its own file in scenarios/:
//   static const bool registered = registerScenario ("Name", [] (EditorSession& s) { ... });
// The name is the file's name without its extension; ctest runs each one
// as the test e2e.<Name>.
bool registerScenario (const char* name, std::function<void (EditorSession&)> run);
