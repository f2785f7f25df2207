#pragma once

#include "dsp/BandParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

class QuorvelEQAudioProcessor;

// The native end of the page bridge: the nine page-event handlers, the
// "state" and "telemetry" messages and the timer's schedule, run against the
// processor so that they work without a browser. Message thread only, except
// markStateDirty. While a bridge exists the processor counts an editor as
// open and makes the page's data.
class EngineBridge
{
public:
    // Sends one message to the page: the event name and its JSON text.
    using Emitter = std::function<void (const juce::Identifier& eventId, const juce::String& json)>;

    // A page edit counts as settled after this many quiet ticks (50 ms each).
    static constexpr int settleTicks = 6;

    explicit EngineBridge (QuorvelEQAudioProcessor&);
    ~EngineBridge();

    // The parameters whose change owes the page a "state" push.
    static const juce::StringArray& listenedParameterIds();

    // Without an emitter (no view) nothing is pushed.
    void setEmitter (Emitter);

    void handleParam (const juce::var& payload);
    void handleSelectBand (const juce::var& payload);
    void handleTheme (const juce::var& payload);
    void handleInit (const juce::var& payload);
    void handleUndo (const juce::var& payload);
    void handleRedo (const juce::var& payload);
    void handleAB (const juce::var& payload);
    void handleSolo (const juce::var& payload);
    void handleUiReady (const juce::var& payload);

    // One 50 ms tick: settles a page edit, pushes "state" when owed (or when
    // the bands have taken settings the page has not seen) and "telemetry"
    // always.
    void timerTick();
    void pushState();
    void pushTelemetry();

    juce::String buildStateJson();
    juce::String buildTelemetryJson();

    // Any thread: lock-free.
    void markStateDirty() noexcept { stateDirty.exchange (true); }

    bool isStateDirty() const noexcept { return stateDirty.load(); }
    bool isPageReady() const noexcept { return pageReady.load(); }
    const juce::String& getThemeName() const noexcept { return themeName; }

    static juce::String slopeLabel (int slopeIndex);

private:
    void settlePageEdit();
    bool bandsChangedSinceLastState() noexcept;

    QuorvelEQAudioProcessor& processor;
    Emitter emitter;
    juce::String themeName { "dark" };
    std::atomic<bool> stateDirty { true };
    std::atomic<bool> pageReady { false };
    // The band settings of the last state sent: the bands take a parameter
    // change at their next block, which may come after the tick that pushed.
    std::array<BandParams, numBands> sentSettings {};
    bool pageEditPending = false;
    int quietTicks = 0;

    JUCE_DECLARE_NON_COPYABLE (EngineBridge)
};
