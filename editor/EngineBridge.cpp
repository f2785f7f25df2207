/*
 * Carries messages between the editor's page and the processor. The handlers read a payload,
 * change the processor and, where the page must be refreshed, mark the state dirty; timerTick then
 * sends the full state if it is dirty or a band has changed, and telemetry on every tick. Nothing
 * is sent until an emitter is set and handleUiReady has run. Parameter edits from the page are
 * grouped into bursts for undo, and handlers that replace the whole state close a pending burst
 * first.
 */
#include "editor/EngineBridge.h"

#include "editor/JsonText.h"
#include "editor/ResponseCurve.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Payload properties: missing reads as 0 or "", integers are truncated.
double readNumber (const juce::DynamicObject& payload, const char* name)
{
    const auto value = static_cast<double> (payload.getProperty (name));
    // std::clamp would let a NaN through, and casting NaN to int is undefined.
    return std::isnan (value) ? 0.0 : value;
}

int readInt (const juce::DynamicObject& payload, const char* name)
{
    // The clamp comes before the cast because a double outside the int range has no defined
    // conversion: 1e12 becomes 2147483647, while 2.9 becomes 2.
    return static_cast<int> (std::clamp (readNumber (payload, name), -2147483648.0, 2147483647.0));
}

juce::String readText (const juce::DynamicObject& payload, const char* name) { return payload.getProperty (name).toString(); }

// A choice's text as the parameter has it, or the fallback outside the list.
juce::String choiceText (BandParameter parameter, int index, const char* fallback)
{
    const auto choices = bandParameterRow (parameter).choices;
    return index >= 0 && index < static_cast<int> (choices.size()) ? choices[static_cast<size_t> (index)] : fallback;
}

juce::String filterTypeLabel (FilterType type) { return choiceText (BandParameter::type, static_cast<int> (type), "Unknown"); }

juce::String placementLabel (Placement placement) { return choiceText (BandParameter::placement, static_cast<int> (placement), "Stereo"); }

// Writes the type twice, as a label and as its number, while the slope goes out as a label only.
void writeBandRecord (JsonText& json, int index, const BandParams& s)
{
    json.beginObject();
    json.field ("index", index);
    json.field ("type", filterTypeLabel (s.type));
    json.field ("typeId", static_cast<int> (s.type));
    json.field ("freq", s.freq);
    json.field ("gain", s.gain);
    json.field ("q", s.q);
    json.field ("slope", EngineBridge::slopeLabel (s.slope));
    json.field ("placement", placementLabel (s.placement));
    json.field ("enabled", s.enabled);
    json.field ("analog", s.analog);
    json.field ("analogAtten", s.analogAtten);
    json.field ("sat", s.sat);
    json.field ("satDrive", s.satDrive);
    // Scaled by 100 for the page: 0.25 is sent as 25.
    json.field ("satMix", s.satMix * 100.0);
    json.field ("satStyle", static_cast<int> (s.satStyle));
    json.endObject();
}
} // namespace

// The bridge lives as long as its editor: its life is what tells the
// processor to make the page's data.
EngineBridge::EngineBridge (QuorvelEQAudioProcessor& p) :
    processor (p)
{
    processor.editorOpened();
}

EngineBridge::~EngineBridge()
{
    // Closes a burst still in its quiet time, as no further tick will come to record it.
    settlePageEdit();
    processor.editorClosed();
}

const juce::StringArray& EngineBridge::listenedParameterIds()
{
    // Built on the first call and shared afterwards: 13 ids for each band, band by band, then the
    // 8 global ones.
    static const juce::StringArray ids = []
    {
        // The band parameters a band record shows.
        using P = BandParameter;
        static constexpr std::array shown { P::freq,        P::gain, P::q,        P::type,   P::slope,    P::enabled,  P::analog,
                                            P::analogAtten, P::sat,  P::satDrive, P::satMix, P::satStyle, P::placement };
        juce::StringArray list;
        for (int band = 0; band < numBands; ++band)
            for (const auto parameter : shown)
                list.add (ParamIDs::bandParamId (band, bandParameterRow (parameter).suffix));

        for (const auto* id : { ParamIDs::bypass, ParamIDs::outputGain, ParamIDs::outputPan, ParamIDs::autoGain, ParamIDs::phaseInvert,
                                ParamIDs::panMode, ParamIDs::analyzerPre, ParamIDs::analyzerPost })
            list.add (id);
        return list;
    }();
    return ids;
}

// Index 15 is "BW", not a number. Outside the table the result is "6" below zero and "96" above
// 15, so callers need no range check.
juce::String EngineBridge::slopeLabel (int slopeIndex)
{
    static constexpr std::array<const char*, 16> labels { "0",  "1.5", "3",  "4.5", "6",  "12", "18", "24",
                                                          "30", "36",  "42", "48",  "60", "72", "96", "BW" };
    if (slopeIndex < 0)
        return "6";
    if (slopeIndex > 15)
        return "96";
    return labels[static_cast<size_t> (slopeIndex)];
}

// An empty emitter is allowed: pushState and pushTelemetry then return without sending.
void EngineBridge::setEmitter (Emitter newEmitter) { emitter = std::move (newEmitter); }

void EngineBridge::handleParam (const juce::var& payload)
{
    // Null when the payload is not an object; the message is then dropped before it can open an
    // edit burst, as is one with an unknown id.
    const auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return;

    auto* parameter = processor.parameters.getParameter (readText (*object, "id"));
    if (parameter == nullptr)
        return;

    // The state before a burst of page edits is recorded too, so that the
    // first edit after loading or a reset can be undone.
    if (! pageEditPending)
        processor.recordUndoSnapshot();
    // Later edits of the same burst find the flag set and skip the snapshot, while each one
    // restarts the quiet time. A long drag thus records one state before it and one after it.
    pageEditPending = true;
    quietTicks = 0;

    const auto& range = parameter->getNormalisableRange();
    // The value arrives in the parameter's own units, not 0 to 1. It is clamped as a double, since
    // a number too large for float has no defined conversion.
    const auto plain = static_cast<float> (
        std::clamp (readNumber (*object, "value"), static_cast<double> (range.start), static_cast<double> (range.end)));
    // Snap first, then normalise: in a linear range of 0 to 10 with steps of 0.5, 3.3 becomes 3.5
    // and the host is given 0.35.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
}

void EngineBridge::handleSelectBand (const juce::var& payload)
{
    // The clamp keeps selectedBand a valid band index: -5 or a missing index selects band 0.
    if (const auto* object = payload.getDynamicObject())
        processor.selectedBand.store (std::clamp (readInt (*object, "index"), 0, numBands - 1));
}

void EngineBridge::handleTheme (const juce::var& payload)
{
    if (const auto* object = payload.getDynamicObject())
        themeName = readText (*object, "name");
}

void EngineBridge::handleInit (const juce::var&)
{
    // Must come before the reset. Otherwise the burst would stay pending and a later tick would
    // record the defaults in place of the edited state.
    settlePageEdit();
    processor.resetToDefaults();
    markStateDirty();
}

void EngineBridge::handleUndo (const juce::var&)
{
    // Records the latest edits before stepping back, so that they are part of the history undo
    // works on.
    settlePageEdit();
    // With nothing to undo the state is unchanged, so no refresh is requested.
    if (processor.undo())
        markStateDirty();
}

void EngineBridge::handleRedo (const juce::var&)
{
    settlePageEdit();
    if (processor.redo())
        markStateDirty();
}

void EngineBridge::handleAB (const juce::var& payload)
{
    const auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return;

    // Settled before the switch, so the snapshot holds the state the edits were made in and not
    // that of the other slot.
    settlePageEdit();
    // Only the exact text "b" selects slot 1; any other text, or none, selects slot 0.
    processor.setABSlot (readText (*object, "slot") == "b" ? 1 : 0);
    markStateDirty();
}

void EngineBridge::handleSolo (const juce::var& payload)
{
    const auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return;

    // Passed on without a clamp, unlike in handleSelectBand, so negative values reach setSoloBand
    // too.
    processor.setSoloBand (readInt (*object, "index"));
    markStateDirty();
}

void EngineBridge::handleUiReady (const juce::var&)
{
    // Opens the gate in pushState and pushTelemetry. Marking the state dirty makes the next tick
    // send it in full, also when the page reports ready again.
    pageReady.store (true);
    markStateDirty();
}

// Ends a burst with a single snapshot. It does nothing when no burst is pending, so handlers can
// call it without checking.
void EngineBridge::settlePageEdit()
{
    if (! pageEditPending)
        return;

    pageEditPending = false;
    processor.recordUndoSnapshot();
}

void EngineBridge::timerTick()
{
    // The counter advances only while a burst is pending, and handleParam sets it back to 0, so
    // settleTicks ticks must pass without an edit before the burst is recorded.
    if (pageEditPending && ++quietTicks >= settleTicks)
        settlePageEdit();

    if (stateDirty.load() || bandsChangedSinceLastState())
        pushState();
    pushTelemetry();
}

// Compares the live settings with those last sent, which catches band changes that did not come
// through a handler. Until buildStateJson stores new settings, a difference is reported again on
// each tick.
bool EngineBridge::bandsChangedSinceLastState() noexcept
{
    for (int i = 0; i < numBands; ++i)
        if (processor.readBandSnapshot (i).settings != sentSettings[static_cast<size_t> (i)])
            return true;
    return false;
}

void EngineBridge::pushState()
{
    // Returning before the flag is cleared keeps the request alive until the page can receive it.
    if (emitter == nullptr || ! pageReady.load())
        return;

    // Cleared before the state is built, so that a change flagged during the build stays set and
    // is sent on the next tick. Clearing it afterwards would lose that change.
    stateDirty.store (false);
    emitter ("state", buildStateJson());
}

void EngineBridge::pushTelemetry()
{
    if (emitter == nullptr || ! pageReady.load())
        return;

    emitter ("telemetry", buildTelemetryJson());
}

// Besides building the text it updates sentSettings, so a call whose result is not sent would hide
// band changes from the page.
juce::String EngineBridge::buildStateJson()
{
    // Each band is read once, and the records, the curve and sentSettings all use that snapshot,
    // so they agree with one another. The references behind these pointers must stay valid until
    // the curve is done.
    std::array<const BandSnapshot*, numBands> snapshots {};
    for (size_t i = 0; i < snapshots.size(); ++i)
    {
        snapshots[i] = &processor.readBandSnapshot (static_cast<int> (i));
        sentSettings[i] = snapshots[i]->settings;
    }

    // The result is dereferenced unchecked, so each id passed in must belong to an existing
    // parameter.
    const auto plain = [this] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    const auto isOn = [&plain] (const char* id) { return plain (id) > 0.5f; };
    const auto choice = [&plain] (const char* id) { return static_cast<int> (plain (id)); };

    JsonText json;
    json.beginObject();
    json.key ("bands");
    json.beginArray();
    for (int i = 0; i < numBands; ++i)
        writeBandRecord (json, i, snapshots[static_cast<size_t> (i)]->settings);
    json.endArray();

    json.key ("curve");
    json.beginArray();
    // Only the dB values are sent; a point's frequency follows from its position, so the page must
    // use the same frequency series.
    for (int j = 0; j < ResponseCurve::numCurvePoints; ++j)
        json.value (computeResponseDb (snapshots, ResponseCurve::curveFrequency (j)));
    json.endArray();

    for (const auto* id :
         { ParamIDs::bypass, ParamIDs::autoGain, ParamIDs::phaseInvert, ParamIDs::panMode, ParamIDs::analyzerPre, ParamIDs::analyzerPost })
        json.field (id, isOn (id));
    json.field ("selectedBand", processor.selectedBand.load());
    json.field ("bandCount", numBands);
    json.field ("soloBand", processor.soloBand.load());
    for (const auto* id : { ParamIDs::displayRange, ParamIDs::analyzerRes, ParamIDs::analyzerSpeed })
        json.field (id, choice (id));
    json.field ("abSlot", processor.abSlot.load());
    json.field ("outputGain", static_cast<double> (plain (ParamIDs::outputGain)));
    json.field ("outputPan", static_cast<double> (plain (ParamIDs::outputPan)));
    json.endObject();
    return json.toString();
}

juce::String EngineBridge::buildTelemetryJson()
{
    const auto isOn = [this] (const char* id) { return processor.parameters.getRawParameterValue (id)->load() > 0.5f; };
    // Post is shown only when it is on and pre is off; with both on, or both off, channel 0 is
    // used.
    const int channel = isOn (ParamIDs::analyzerPost) && ! isOn (ParamIDs::analyzerPre) ? 1 : 0;
    const auto values = resampleSpectrum (processor.readSpectrum (channel), processor.getAnalyzerSampleRate());

    JsonText json;
    json.beginObject();
    for (const auto* name : { "pre", "post" })
    {
        json.key (name);
        json.beginArray();
        for (const auto v : values)
            json.value (v);
        json.endArray();
    }
    json.field ("inPeakDb", static_cast<double> (processor.getInputPeakDb()));
    json.field ("outPeakDb", static_cast<double> (processor.getOutputPeakDb()));
    json.endObject();
    return json.toString();
}
