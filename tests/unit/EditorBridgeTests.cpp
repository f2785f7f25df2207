/*
 * Drives an EngineBridge attached to a real QuorvelEQAudioProcessor and checks both directions of
 * traffic between the editor page and the engine. Page messages go in as parsed JSON through the
 * handlers, host changes go in through the parameters, and a timer tick sends out "state" and
 * "telemetry" events that a recording emitter collects. State is sent only when it is owed and the
 * page has announced itself, while telemetry goes out on each tick after that. Band settings reach
 * the state only once an audio block has taken them, so many tests run a block before they look.
 * The last test repeats the traffic with real audio and host threads.
 */
#include "editor/EngineBridge.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// JSON::parse gives a void var for malformed text, so a typo in a payload would look like a
// message the bridge ignores, not like a parse error.
juce::var json (const char* text) { return juce::JSON::parse (text); }

// Counts what the host hears of parameter changes.
struct HostSpy final : juce::AudioProcessorListener
{
    // Begin and end both add to gestures, so one complete gesture would count as two.
    int changes = 0, gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

// The bridge with the editor's wiring around it: the listened parameters
// mark the state dirty, and the emitter records what the page would get.
class EditorBridge : public ::testing::Test, private juce::AudioProcessorValueTreeState::Listener
{
protected:
    EditorBridge()
    {
        // The 256 samples match the block size that processBlock() and the noise test use.
        processor.prepareToPlay (48000.0, 256);
        for (const auto& id : EngineBridge::listenedParameterIds())
            processor.parameters.addParameterListener (id, this);
        // Events are kept in the order they were sent, because the tests compare order as well as
        // names.
        bridge.setEmitter ([this] (const juce::Identifier& id, const juce::String& text) { sent.push_back ({ id.toString(), text }); });
    }

    // The listeners come off in the destructor body, while processor and bridge still exist;
    // members are destroyed only after it.
    ~EditorBridge() override
    {
        for (const auto& id : EngineBridge::listenedParameterIds())
            processor.parameters.removeParameterListener (id, this);
    }

    // Runs one silent block on the test's own thread. This is the step that puts changed band
    // parameters into force, so a test that expects band values in the state calls it first.
    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        // A new AudioBuffer holds undefined samples until it is cleared.
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // One timer tick; returns the names of the events it sent.
    juce::StringArray tick()
    {
        // Dropping the earlier events first means that the returned names, and whatever
        // lastState() finds, belong to this tick alone.
        sent.clear();
        bridge.timerTick();
        juce::StringArray names;
        for (const auto& [name, text] : sent)
            names.add (name);
        return names;
    }

    // Announces the page and uses up the full state that this makes due. Afterwards a quiet tick
    // yields only telemetry, so a later "state" event must come from what the test did.
    void makeReady()
    {
        bridge.handleUiReady ({});
        tick();
    }

    // Returns a void var if the latest tick sent no state. A number read from that converts to 0,
    // so check the event names before trusting an expected 0.
    juce::var lastState() const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == "state")
                return juce::JSON::parse (it->second);
        return {};
    }

    // The raw value is in the parameter's own units, such as dB or Hz, not normalised to 0..1.
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Takes the path of host automation: the change reaches the bridge only through the parameter
    // listener and not through handleParam(), so it leaves no undo entry.
    void setFromHost (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Keep processor declared before bridge. The bridge is built on it and, when destroyed, may
    // still record a pending edit in the processor's history, so the processor has to outlive it.
    QuorvelEQAudioProcessor processor;
    EngineBridge bridge { processor };
    std::vector<std::pair<juce::String, juce::String>> sent;

private:
    // The value tree state calls this from within the parameter change itself, so the dirty mark
    // is already set when setFromHost() returns.
    void parameterChanged (const juce::String&, float) override { bridge.markStateDirty(); }
};

// EXPECT_EQ on StringArrays compares order too: state has to go out before telemetry.
const juce::StringArray stateAndTelemetry { "state", "telemetry" };
const juce::StringArray telemetryOnly { "telemetry" };
} // namespace

TEST_F (EditorBridge, SendsNothingBeforeUiReadyThenEverythingOwed)
{
    setFromHost ("b3_gain", 6.0f);
    bridge.handleParam (json (R"({"id":"outputGain","value":-4})"));
    // Puts the gain of band 3 into force, so the first state pushed later can already show 6 dB.
    processBlock();
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_TRUE (tick().isEmpty());
    EXPECT_TRUE (bridge.isStateDirty());

    // An array and a void var both count as an announcement; the payload plays no part.
    bridge.handleUiReady (json ("[]"));
    EXPECT_EQ (tick(), stateAndTelemetry);
    EXPECT_FALSE (bridge.isStateDirty());
    const auto state = lastState();
    EXPECT_NEAR (static_cast<double> (state["bands"][3]["gain"]), 6.0, 1e-4);
    EXPECT_NEAR (static_cast<double> (state["outputGain"]), -4.0, 1e-4);

    // The push cleared the debt, and nothing has changed since.
    EXPECT_EQ (tick(), telemetryOnly);

    // A reloaded page announces itself again and gets a full state.
    bridge.handleUiReady ({});
    EXPECT_EQ (tick(), stateAndTelemetry);
    EXPECT_EQ (lastState()["bands"].size(), 24);
}

TEST_F (EditorBridge, WithoutAViewTheStateStaysOwed)
{
    bridge.handleUiReady ({});
    // With no emitter the tick can't deliver, so the dirty mark must survive it; clearing it would
    // lose the state the page was promised.
    bridge.setEmitter (nullptr);
    tick();
    EXPECT_TRUE (bridge.isStateDirty());
}

TEST_F (EditorBridge, CoalescesChangesWithinOneTick)
{
    makeReady();
    bridge.handleParam (json (R"({"id":"outputGain","value":3.5})"));
    bridge.handleParam (json (R"({"id":"outputPan","value":-0.25})"));
    // Mixes a host change with two page edits: both routes have to end in the same single push.
    setFromHost ("bypass", 1.0f);
    EXPECT_EQ (tick(), stateAndTelemetry);
    const auto state = lastState();
    EXPECT_NEAR (static_cast<double> (state["outputGain"]), 3.5, 1e-4);
    EXPECT_NEAR (static_cast<double> (state["outputPan"]), -0.25, 1e-4);
    EXPECT_TRUE (static_cast<bool> (state["bypass"]));
    EXPECT_EQ (tick(), telemetryOnly);
}

TEST_F (EditorBridge, BandSettingsTakenAfterAPushAreSentNextTick)
{
    makeReady();
    setFromHost ("b2_gain", 9.0f);
    EXPECT_EQ (tick(), stateAndTelemetry);
    // The push was triggered by the parameter, but it reports the band's setting in force, which
    // is still 0 dB.
    EXPECT_EQ (static_cast<double> (lastState()["bands"][2]["gain"]), 0.0);

    // The band takes the value at its next block; the page must see it then.
    processBlock();
    // No parameter changes between these two ticks, so the bridge has to notice by itself that the
    // band's settings moved on.
    EXPECT_EQ (tick(), stateAndTelemetry);
    EXPECT_NEAR (static_cast<double> (lastState()["bands"][2]["gain"]), 9.0, 1e-4);
    EXPECT_EQ (tick(), telemetryOnly);
}

TEST_F (EditorBridge, UnlistenedParameterWaitsForTheNextPush)
{
    makeReady();
    // displayRange is not among the listened parameters, so the edit is stored without marking the
    // state dirty.
    bridge.handleParam (json (R"({"id":"displayRange","value":1})"));
    EXPECT_EQ (plain ("displayRange"), 1.0f);
    EXPECT_EQ (tick(), telemetryOnly);

    // Solo always makes a push due, and that full state carries the waiting displayRange along.
    bridge.handleSolo (json (R"({"index":2})"));
    EXPECT_EQ (tick(), stateAndTelemetry);
    EXPECT_EQ (static_cast<int> (lastState()["displayRange"]), 1);
}

TEST_F (EditorBridge, ParamSnapsToTheRangeAndNotifiesTheHostWithoutGesture)
{
    struct Case
    {
        const char* payload;
        const char* id;
        float expected;
    };
    // Out-of-range values stop at the nearest end, so 99 becomes 24 dB. A missing value reads as
    // 0, which for the frequency means its lower end, 20 Hz. A stepped parameter rounds, so 2.7
    // becomes type 3; true counts as 1 and the string "15" as 15.
    const Case cases[] {
        { R"({"id":"b3_gain","value":-1e999})", "b3_gain", -24.0f },
        { R"({"id":"b3_gain","value":99})", "b3_gain", 24.0f },
        { R"({"id":"b3_freq"})", "b3_freq", 20.0f },
        { R"({"id":"b3_type","value":2.7})", "b3_type", 3.0f },
        { R"({"id":"b3_enabled","value":true})", "b3_enabled", 1.0f },
        { R"({"id":"b3_slope","value":"15"})", "b3_slope", 15.0f },
    };

    HostSpy host;
    processor.addListener (&host);
    for (const auto& c : cases)
    {
        // Reset for each case, so that each message must notify the host exactly once.
        host.changes = 0;
        bridge.handleParam (json (c.payload));
        EXPECT_EQ (plain (c.id), c.expected) << c.payload;
        EXPECT_EQ (host.changes, 1) << c.payload;
    }
    EXPECT_EQ (host.gestures, 0);

    host.changes = 0;
    // Band ids end at b23, so b24_gain is as unknown as "nope". The others lack an id or are not
    // objects at all.
    for (const auto* ignored :
         { R"({"id":"b24_gain","value":3})", R"({"id":"nope","value":3})", R"({"value":3})", R"(["b3_gain",3])", "3", R"("b3_gain")" })
        bridge.handleParam (json (ignored));
    EXPECT_EQ (host.changes, 0);
    processor.removeListener (&host);

    makeReady();
    // Band 3 has to run a block before its record can show the values set above.
    processBlock();
    bridge.markStateDirty();
    tick();
    const auto band = lastState()["bands"][3];
    EXPECT_EQ (static_cast<double> (band["gain"]), 24.0);
    // Type 3 and slope 15 from the cases arrive as their display names.
    EXPECT_EQ (band["type"].toString(), "High Shelf");
    EXPECT_EQ (band["slope"].toString(), "BW");
    EXPECT_TRUE (static_cast<bool> (band["enabled"]));
}

TEST_F (EditorBridge, SelectBandClampsWithoutAPush)
{
    makeReady();
    // The index is cut to a whole number, not rounded: 7.9 selects 7. It is limited to 0..23 even
    // for 1e30, which no int could hold, and a missing index selects 0.
    const std::pair<const char*, int> cases[] {
        { R"({"index":30})", 23 },   { R"({"index":-4})", 0 }, { R"({"index":7.9})", 7 }, { R"({"index":1e30})", 23 }, { "{}", 0 },
        { R"({"index":"12"})", 12 },
    };
    for (const auto& [payload, expected] : cases)
    {
        bridge.handleSelectBand (json (payload));
        EXPECT_EQ (processor.selectedBand.load(), expected) << payload;
        EXPECT_EQ (tick(), telemetryOnly) << payload;
    }

    // Payloads that are not objects are ignored, so the 12 from the last case stays.
    bridge.handleSelectBand (json ("[5]"));
    bridge.handleSelectBand (json ("5"));
    EXPECT_EQ (processor.selectedBand.load(), 12);
}

TEST_F (EditorBridge, SoloClampsAndAlwaysPushes)
{
    makeReady();
    // Unlike the selection, an index beyond the last band does not stop at 23: both 24 and -7 give
    // -1, the value handleInit() also leaves. A missing index reads as 0 and solos band 0.
    const std::pair<const char*, int> cases[] {
        { R"({"index":5})", 5 }, { R"({"index":24})", -1 }, { R"({"index":23})", 23 }, { R"({"index":-7})", -1 }, { "{}", 0 },
    };
    for (const auto& [payload, expected] : cases)
    {
        bridge.handleSolo (json (payload));
        EXPECT_EQ (processor.soloBand.load(), expected) << payload;
        EXPECT_EQ (tick(), stateAndTelemetry) << payload;
        EXPECT_EQ (static_cast<int> (lastState()["soloBand"]), expected) << payload;
    }

    // "null" parses to a void var, which is ignored: the 0 from the last case stays and no push
    // follows.
    bridge.handleSolo (json ("null"));
    EXPECT_EQ (processor.soloBand.load(), 0);
    EXPECT_EQ (tick(), telemetryOnly);
}

TEST_F (EditorBridge, ABPicksBankBOnlyForLowerCaseB)
{
    makeReady();
    // The second "b" leaves the slot as it is and must still push. A capital "B" or a missing slot
    // picks 0.
    const std::pair<const char*, int> cases[] {
        { R"({"slot":"b"})", 1 }, { R"({"slot":"b"})", 1 }, { R"({"slot":"B"})", 0 }, { R"({"slot":"b"})", 1 }, { "{}", 0 },
    };
    for (const auto& [payload, expected] : cases)
    {
        bridge.handleAB (json (payload));
        EXPECT_EQ (tick(), stateAndTelemetry) << payload;
        EXPECT_EQ (static_cast<int> (lastState()["abSlot"]), expected) << payload;
    }

    bridge.handleAB (json (R"(["b"])"));
    EXPECT_EQ (tick(), telemetryOnly);
}

TEST_F (EditorBridge, ThemeIsStoredAndNotPushed)
{
    makeReady();
    EXPECT_EQ (bridge.getThemeName(), "dark");
    bridge.handleTheme (json (R"({"name":"light"})"));
    EXPECT_EQ (bridge.getThemeName(), "light");
    // A bare string is not an object with a name, so the theme stays "light".
    bridge.handleTheme (json (R"("dark")"));
    EXPECT_EQ (bridge.getThemeName(), "light");
    EXPECT_EQ (tick(), telemetryOnly);
}

TEST_F (EditorBridge, InitUndoAndRedoAlwaysPush)
{
    makeReady();
    bridge.handleParam (json (R"({"id":"outputGain","value":5})"));
    bridge.handleSelectBand (json (R"({"index":9})"));
    bridge.handleSolo (json (R"({"index":4})"));
    // Uses up the state owed for the edits, so the next push can only come from handleInit().
    tick();

    bridge.handleInit (json ("7"));
    EXPECT_EQ (tick(), stateAndTelemetry);
    const auto state = lastState();
    EXPECT_EQ (static_cast<double> (state["outputGain"]), 0.0);
    EXPECT_EQ (static_cast<int> (state["selectedBand"]), 0);
    EXPECT_EQ (static_cast<int> (state["soloBand"]), -1);

    // The second redo follows one undo already matched by one redo; a push is expected even so.
    for (const auto handler : { &EngineBridge::handleUndo, &EngineBridge::handleRedo, &EngineBridge::handleRedo })
    {
        (bridge.*handler) ({});
        EXPECT_EQ (tick(), stateAndTelemetry);
    }
}

TEST_F (EditorBridge, ListensToTheDisplayedParametersOnly)
{
    const auto& ids = EngineBridge::listenedParameterIds();
    // 24 bands with 13 listened parameters each make 312, and 8 global ones follow. The last id of
    // band 23 is therefore at 23 * 13 + 12 = 311.
    ASSERT_EQ (ids.size(), 320);
    for (const auto& id : ids)
        EXPECT_NE (processor.parameters.getParameter (id), nullptr) << id;
    EXPECT_EQ (ids[0], "b0_freq");
    EXPECT_EQ (ids[12], "b0_placement");
    EXPECT_EQ (ids[311], "b23_placement");
    EXPECT_EQ (ids[312], "bypass");
    EXPECT_EQ (ids[319], "analyzerPost");
    // These exist as parameters or names the list must leave out; a change to one waits until
    // something else makes a push due.
    for (const auto* quiet : { "b0_dynmode", "b0_gainq", "b0_scflo", "processingMode", "displayRange", "analyzerTilt", "gainScale" })
        EXPECT_FALSE (ids.contains (quiet)) << quiet;
}

TEST_F (EditorBridge, SlopeLabels)
{
    // Indexes outside the table do not take the label of the nearest end: -3 gives "6" rather than
    // "0", and 16 gives "96" rather than "BW".
    const std::pair<int, const char*> cases[] { { -3, "6" }, { 0, "0" },   { 1, "1.5" }, { 3, "4.5" },
                                                { 5, "12" }, { 14, "96" }, { 15, "BW" }, { 16, "96" } };
    for (const auto& [index, label] : cases)
        EXPECT_EQ (EngineBridge::slopeLabel (index), label) << index;
}

TEST_F (EditorBridge, StateTextForAKnownSetting)
{
    // 20 Hz is the bottom of the frequency range and so exact in float.
    for (int i = 0; i < numBands; ++i)
        setFromHost (ParamIDs::bandParamId (i, "freq").toRawUTF8(), 20.0f);
    processBlock();
    processor.selectedBand = 7;
    processor.soloBand = 5;
    // The whole text is compared, so key order, spacing and number format are all fixed here;
    // whole numbers appear without a decimal point.
    juce::String expected = "{\"bands\":[";
    for (int i = 0; i < numBands; ++i)
        expected << (i > 0 ? "," : "") << "{\"index\":" << i
                 << ",\"type\":\"Bell\",\"typeId\":0,\"freq\":20,\"gain\":0,\"q\":1,\"slope\":\"12\",\"placement\":\"Stereo\","
                    "\"enabled\":false,\"analog\":false,\"analogAtten\":0,\"sat\":false,\"satDrive\":0,\"satMix\":0,\"satStyle\":0}";
    expected << "],\"curve\":[";
    // With all bands disabled the response is flat, so the 160 curve points are exactly 0.
    for (int j = 0; j < 160; ++j)
        expected << (j > 0 ? "," : "") << "0";
    expected << "],\"bypass\":false,\"autoGain\":false,\"phaseInvert\":false,\"panMode\":false,\"analyzerPre\":false,\"analyzerPost\":true,"
                "\"selectedBand\":7,\"bandCount\":24,\"soloBand\":5,\"displayRange\":2,\"analyzerRes\":2,\"analyzerSpeed\":1,\"abSlot\":0,"
                "\"outputGain\":0,\"outputPan\":0}";

    EXPECT_EQ (bridge.buildStateJson(), expected);
}

TEST_F (EditorBridge, BandRecordCarriesTheSettingsInForce)
{
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> { { "b3_type", 4 },
                                                                                          { "b3_freq", 20 },
                                                                                          { "b3_slope", 15 },
                                                                                          { "b3_placement", 4 },
                                                                                          { "b3_enabled", 1 },
                                                                                          { "b3_analog", 1 },
                                                                                          { "b3_sat", 1 },
                                                                                          { "b3_satstyle", 2 },
                                                                                          { "b3_satmix", 25 },
                                                                                          { "b3_gain", -24 },
                                                                                          { "b3_anatten", 24 },
                                                                                          { "b3_satdrive", 24 } })
        setFromHost (id, value);

    // The record shows what the band runs with, which changes only with a block.
    EXPECT_TRUE (bridge.buildStateJson().contains ("{\"index\":3,\"type\":\"Bell\","));
    processBlock();
    const auto text = bridge.buildStateJson();
    // Numeric choices appear as names where the page shows text: type 4 is "High Cut", slope 15
    // "BW" and placement 4 "Side". typeId repeats the type as a number.
    EXPECT_TRUE (text.contains ("{\"index\":3,\"type\":\"High Cut\",\"typeId\":4,\"freq\":20,\"gain\":-24,\"q\":1,\"slope\":\"BW\","
                                "\"placement\":\"Side\",\"enabled\":true,\"analog\":true,\"analogAtten\":24,\"sat\":true,\"satDrive\":24,"
                                "\"satMix\":25,\"satStyle\":2}"))
        << text;

    // An enabled brickwall cut at 20 Hz shows in the curve: deep down above it.
    const auto curve = juce::JSON::parse (text)["curve"];
    EXPECT_LT (static_cast<double> (curve[40]), -60.0);
}

TEST_F (EditorBridge, TelemetryTextAndSpectrumChoice)
{
    // Before any audio has run, the 512 points of both spectra rest at -120 and the peaks at -100.
    juce::String floor;
    for (int k = 0; k < 512; ++k)
        floor << (k > 0 ? "," : "") << "-120";
    EXPECT_EQ (bridge.buildTelemetryJson(), "{\"pre\":[" + floor + "],\"post\":[" + floor + "],\"inPeakDb\":-100,\"outPeakDb\":-100}");

    // Fill pre and post with different spectra: the output is 24 dB down.
    setFromHost ("outputGain", -24.0f);
    setFromHost ("analyzerPre", 1.0f);
    // The fixed seed makes the noise, and so the measured levels, the same on each run.
    juce::Random random (7);
    juce::AudioBuffer<float> noise (2, 256);
    juce::MidiBuffer midi;
    // 200 blocks of 256 are 51200 samples, a little over a second at 48 kHz, so the analyser has
    // plenty of signal to work on.
    for (int block = 0; block < 200; ++block)
    {
        // processBlock() works in place, so the buffer must be refilled, or the next block would
        // be fed the attenuated output of the last.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);
        processor.processBlock (noise, midi);
    }

    const auto meanOfPre = [this]
    {
        const auto pre = juce::JSON::parse (bridge.buildTelemetryJson())["pre"];
        double sum = 0.0;
        for (const auto& v : *pre.getArray())
            sum += static_cast<double> (v);
        return sum / pre.size();
    };

    struct Case
    {
        float pre, post;
        bool showsPost;
    };
    // The post spectrum is shown only when it alone is switched on; with both or neither on, pre
    // wins.
    const Case cases[] { { 1, 1, false }, { 0, 0, false }, { 1, 0, false }, { 0, 1, true } };
    // Pre is on here, so this is the reference level of the pre spectrum. No audio runs after it,
    // which leaves the switches as the only cause of a level change.
    const double preLevel = meanOfPre();
    for (const auto& c : cases)
    {
        setFromHost ("analyzerPre", c.pre);
        setFromHost ("analyzerPost", c.post);
        const auto telemetry = juce::JSON::parse (bridge.buildTelemetryJson());
        EXPECT_EQ (telemetry["pre"].size(), 512);
        // Both arrays carry the one chosen spectrum.
        EXPECT_EQ (juce::JSON::toString (telemetry["pre"]), juce::JSON::toString (telemetry["post"]));
        EXPECT_NEAR (meanOfPre(), c.showsPost ? preLevel - 24.0 : preLevel, 1.0) << c.pre << c.post;
    }
    // Shows that the noise really registered, as an idle spectrum would sit at -120.
    EXPECT_GT (preLevel, -100.0);
}

TEST_F (EditorBridge, SettledPageEditsAreUndoneOneByOne)
{
    // A reference, so its size follows each change made below.
    const auto& history = processor.getUndoHistory();
    const auto gainIs = [this] (float dB) { return std::abs (plain ("outputGain") - dB) < 1e-3f; };

    // A burst of page edits records the state before it, then the settled one.
    bridge.handleParam (json (R"({"id":"outputGain","value":3})"));
    bridge.handleParam (json (R"({"id":"outputGain","value":6})"));
    // Two edits in one burst leave a single entry, the 0 dB state from before the first of them.
    EXPECT_EQ (history.size(), 1u);
    // Starting at 1 runs one tick fewer than the settle time needs.
    for (int i = 1; i < EngineBridge::settleTicks; ++i)
        tick();
    // Another edit restarts the wait, even with an unchanged value. That is why the same number of
    // ticks again records nothing, and only the one after adds the settled 6 dB.
    bridge.handleParam (json (R"({"id":"outputGain","value":6})"));
    for (int i = 1; i < EngineBridge::settleTicks; ++i)
        tick();
    EXPECT_EQ (history.size(), 1u);
    tick();
    ASSERT_EQ (history.size(), 2u);

    bridge.handleUndo ({});
    EXPECT_TRUE (gainIs (0.0f));
    bridge.handleRedo ({});
    EXPECT_TRUE (gainIs (6.0f));

    // Host automation alone records nothing.
    setFromHost ("outputGain", -5.0f);
    for (int i = 0; i < 3 * EngineBridge::settleTicks; ++i)
        tick();
    EXPECT_EQ (history.size(), 2u);

    // Undo inside the settle time first settles the edit, then steps over it.
    bridge.handleParam (json (R"({"id":"outputGain","value":2})"));
    tick();
    bridge.handleUndo ({});
    EXPECT_TRUE (gainIs (-5.0f));
    bridge.handleRedo ({});
    EXPECT_TRUE (gainIs (2.0f));
    bridge.handleUndo ({});
    bridge.handleUndo ({});
    EXPECT_TRUE (gainIs (6.0f));

    // An ignored "param" is no edit; an edit still pending when the editor
    // closes is recorded then (the state before it is the newest entry).
    const auto before = history.size();
    bridge.handleParam (json (R"({"id":"nope","value":1})"));
    for (int i = 0; i < 2 * EngineBridge::settleTicks; ++i)
        tick();
    EXPECT_EQ (history.size(), before);
    {
        // A second bridge on the same processor; leaving the scope destroys it with its edit
        // unsettled. The history belongs to the processor and can be checked afterwards.
        EngineBridge closing { processor };
        closing.handleParam (json (R"({"id":"outputGain","value":-1})"));
    }
    EXPECT_EQ (history.size(), before + 1);
    // The two undos above left steps to redo, and the new edit drops them.
    EXPECT_TRUE (processor.getRedoHistory().empty());
}

// The editor's side runs on this thread while an audio thread processes and a
// host thread automates: the pushes read only what the audio thread publishes.
TEST (EditorBridgeConcurrency, PushesWhileTheAudioAndHostThreadsRun)
{
    struct Forwarder final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit Forwarder (EngineBridge& b) :
            bridge (b)
        {
        }
        // Called on the host thread for its automation, while the main thread is inside
        // timerTick().
        void parameterChanged (const juce::String&, float) override { bridge.markStateDirty(); }
        EngineBridge& bridge;
    };

    QuorvelEQAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    EngineBridge bridge { processor };
    Forwarder forwarder { bridge };
    for (const auto& id : EngineBridge::listenedParameterIds())
        processor.parameters.addParameterListener (id, &forwarder);

    // A plain String is enough, since the emitter runs within timerTick() on the main thread. The
    // host thread looks only at the atomic counter.
    juce::String lastState;
    std::atomic<int> states { 0 };
    bridge.setEmitter (
        [&] (const juce::Identifier& id, const juce::String& text)
        {
            if (id.toString() != "state")
                return;
            lastState = text;
            ++states;
        });
    bridge.handleUiReady ({});

    auto* gain = processor.parameters.getParameter ("b7_gain");
    auto* enabled = processor.parameters.getParameter ("b7_enabled");
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                buffer.clear();
                // A single full-scale sample gives each block something to process.
                buffer.setSample (0, 0, 1.0f);
                processor.processBlock (buffer, midi);
            }
        });
    // The host starts once the first state is out, so that its automation
    // always overlaps the pushes however the threads are scheduled.
    std::atomic<bool> hostDone { false };
    std::thread host (
        [&]
        {
            while (states.load() == 0)
                std::this_thread::yield();
            for (int i = 0; i < 2000 && ! stop.load(); ++i)
            {
                // Switching band 7 on and off while its gain sweeps from 0 to 0.99 of its range
                // keeps the published settings changing under the pushes.
                enabled->setValueNotifyingHost ((i & 1) != 0 ? 1.0f : 0.0f);
                gain->setValueNotifyingHost (static_cast<float> (i % 100) / 100.0f);
            }
            // Ends on a known value, so the final state has one right answer whatever the
            // interleaving was.
            gain->setValueNotifyingHost (gain->convertTo0to1 (12.0f));
            // Set last: once the main thread sees it, the 12 dB have been written.
            hostDone = true;
        });

    while (! hostDone.load())
        bridge.timerTick();
    host.join();
    // A few more ticks with the audio thread still running, after the automation has ended.
    for (int tick = 0; tick < 20; ++tick)
        bridge.timerTick();
    stop = true;
    audio.join();

    // With the audio thread gone this thread may run the last block itself.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Makes certain that the band has taken the final 12 dB, even if the audio thread stopped
    // before doing so; the tick after it sends the result.
    processor.processBlock (buffer, midi);
    bridge.timerTick();
    // The listeners must go before forwarder is destroyed, which happens ahead of the processor.
    for (const auto& id : EngineBridge::listenedParameterIds())
        processor.parameters.removeParameterListener (id, &forwarder);

    // More than one state shows that pushes went on after the one that released the host thread.
    EXPECT_GT (states.load(), 1);
    EXPECT_NEAR (static_cast<double> (juce::JSON::parse (lastState)["bands"][7]["gain"]), 12.0, 1e-3);
}
