#include "editor/EngineBridge.h"

#include "editor/ResponseCurve.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <array>
#include <cmath>

namespace
{
// Payload properties: missing reads as 0 or "", integers are truncated.
double readNumber (const juce::DynamicObject& payload, const char* name)
{
    const auto value = static_cast<double> (payload.getProperty (name));
    return std::isnan (value) ? 0.0 : value;
}

int readInt (const juce::DynamicObject& payload, const char* name)
{
    return static_cast<int> (std::clamp (readNumber (payload, name), -2147483648.0, 2147483647.0));
}

juce::String readText (const juce::DynamicObject& payload, const char* name) { return payload.getProperty (name).toString(); }

juce::String filterTypeLabel (FilterType type)
{
    static constexpr std::array<const char*, 10> labels { "Bell",      "Low Shelf", "Low Cut",   "High Shelf", "High Cut",
                                                          "Notch",     "Band Pass", "Tilt Shelf", "Flat Tilt", "All Pass" };
    const auto index = static_cast<int> (type);
    return index >= 0 && index < static_cast<int> (labels.size()) ? labels[static_cast<size_t> (index)] : "Unknown";
}

juce::String placementLabel (Placement placement)
{
    switch (placement)
    {
        case Placement::Left: return "Left";
        case Placement::Right: return "Right";
        case Placement::Mid: return "Mid";
        case Placement::Side: return "Side";
        case Placement::Stereo: break;
    }
    return "Stereo";
}

juce::String toAsciiJson (const juce::var& message)
{
    return juce::JSON::toString (message, juce::JSON::FormatOptions().withSpacing (juce::JSON::Spacing::none).withEncoding (juce::JSON::Encoding::ascii));
}

juce::var bandRecord (int index, const BandParams& s)
{
    auto record = juce::DynamicObject::Ptr (new juce::DynamicObject());
    record->setProperty ("index", index);
    record->setProperty ("type", filterTypeLabel (s.type));
    record->setProperty ("typeId", static_cast<int> (s.type));
    record->setProperty ("freq", s.freq);
    record->setProperty ("gain", s.gain);
    record->setProperty ("q", s.q);
    record->setProperty ("slope", EngineBridge::slopeLabel (s.slope));
    record->setProperty ("placement", placementLabel (s.placement));
    record->setProperty ("enabled", s.enabled);
    record->setProperty ("analog", s.analog);
    record->setProperty ("analogAtten", s.analogAtten);
    record->setProperty ("sat", s.sat);
    record->setProperty ("satDrive", s.satDrive);
    record->setProperty ("satMix", s.satMix * 100.0);
    record->setProperty ("satStyle", static_cast<int> (s.satStyle));
    return juce::var (record.get());
}
} // namespace

EngineBridge::EngineBridge (QuorvelEQAudioProcessor& p) : processor (p) {}

EngineBridge::~EngineBridge() { settlePageEdit(); }

const juce::StringArray& EngineBridge::listenedParameterIds()
{
    static const juce::StringArray ids = []
    {
        static constexpr std::array<const char*, 13> suffixes { "freq", "gain", "q", "type", "slope", "enabled", "analog",
                                                                "anatten", "sat", "satdrive", "satmix", "satstyle", "placement" };
        juce::StringArray list;
        for (int band = 0; band < numBands; ++band)
            for (const auto* suffix : suffixes)
                list.add (ParamIDs::bandParamId (band, suffix));

        for (const auto* id : { ParamIDs::bypass, ParamIDs::outputGain, ParamIDs::outputPan, ParamIDs::autoGain, ParamIDs::phaseInvert,
                                ParamIDs::panMode, ParamIDs::analyzerPre, ParamIDs::analyzerPost })
            list.add (id);
        return list;
    }();
    return ids;
}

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

void EngineBridge::setEmitter (Emitter newEmitter) { emitter = std::move (newEmitter); }

void EngineBridge::handleParam (const juce::var& payload)
{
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
    pageEditPending = true;
    quietTicks = 0;

    const auto& range = parameter->getNormalisableRange();
    const auto plain = static_cast<float> (std::clamp (readNumber (*object, "value"), static_cast<double> (range.start), static_cast<double> (range.end)));
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
}

void EngineBridge::handleSelectBand (const juce::var& payload)
{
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
    settlePageEdit();
    processor.resetToDefaults();
    markStateDirty();
}

void EngineBridge::handleUndo (const juce::var&)
{
    settlePageEdit();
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

    settlePageEdit();
    processor.setABSlot (readText (*object, "slot") == "b" ? 1 : 0);
    markStateDirty();
}

void EngineBridge::handleSolo (const juce::var& payload)
{
    const auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return;

    processor.setSoloBand (readInt (*object, "index"));
    markStateDirty();
}

void EngineBridge::handleUiReady (const juce::var&)
{
    pageReady.store (true);
    markStateDirty();
}

void EngineBridge::settlePageEdit()
{
    if (! pageEditPending)
        return;

    pageEditPending = false;
    processor.recordUndoSnapshot();
}

void EngineBridge::timerTick()
{
    if (pageEditPending && ++quietTicks >= settleTicks)
        settlePageEdit();

    if (stateDirty.load())
        pushState();
    pushTelemetry();
}

void EngineBridge::pushState()
{
    if (emitter == nullptr || ! pageReady.load())
        return;

    stateDirty.store (false);
    emitter ("state", buildStateJson());
}

void EngineBridge::pushTelemetry()
{
    if (emitter == nullptr || ! pageReady.load())
        return;

    emitter ("telemetry", buildTelemetryJson());
}

juce::String EngineBridge::buildStateJson()
{
    std::array<const BandSnapshot*, numBands> snapshots {};
    juce::Array<juce::var> records;
    records.ensureStorageAllocated (numBands);
    for (int i = 0; i < numBands; ++i)
    {
        snapshots[static_cast<size_t> (i)] = &processor.readBandSnapshot (i);
        records.add (bandRecord (i, snapshots[static_cast<size_t> (i)]->settings));
    }

    juce::Array<juce::var> curve;
    curve.ensureStorageAllocated (ResponseCurve::numCurvePoints);
    for (int j = 0; j < ResponseCurve::numCurvePoints; ++j)
        curve.add (computeResponseDb (snapshots, ResponseCurve::curveFrequency (j)));

    const auto plain = [this] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    const auto isOn = [&plain] (const char* id) { return plain (id) > 0.5f; };
    const auto choice = [&plain] (const char* id) { return static_cast<int> (plain (id)); };

    auto state = juce::DynamicObject::Ptr (new juce::DynamicObject());
    state->setProperty ("bands", std::move (records));
    state->setProperty ("curve", std::move (curve));
    state->setProperty ("bypass", isOn (ParamIDs::bypass));
    state->setProperty ("autoGain", isOn (ParamIDs::autoGain));
    state->setProperty ("phaseInvert", isOn (ParamIDs::phaseInvert));
    state->setProperty ("panMode", isOn (ParamIDs::panMode));
    state->setProperty ("analyzerPre", isOn (ParamIDs::analyzerPre));
    state->setProperty ("analyzerPost", isOn (ParamIDs::analyzerPost));
    state->setProperty ("selectedBand", processor.selectedBand.load());
    state->setProperty ("bandCount", numBands);
    state->setProperty ("soloBand", processor.soloBand.load());
    state->setProperty ("displayRange", choice (ParamIDs::displayRange));
    state->setProperty ("analyzerRes", choice (ParamIDs::analyzerRes));
    state->setProperty ("analyzerSpeed", choice (ParamIDs::analyzerSpeed));
    state->setProperty ("abSlot", processor.abSlot.load());
    state->setProperty ("outputGain", static_cast<double> (plain (ParamIDs::outputGain)));
    state->setProperty ("outputPan", static_cast<double> (plain (ParamIDs::outputPan)));
    return toAsciiJson (juce::var (state.get()));
}

juce::String EngineBridge::buildTelemetryJson()
{
    const auto isOn = [this] (const char* id) { return processor.parameters.getRawParameterValue (id)->load() > 0.5f; };
    const int channel = isOn (ParamIDs::analyzerPost) && ! isOn (ParamIDs::analyzerPre) ? 1 : 0;
    const auto values = resampleSpectrum (processor.readSpectrum (channel), processor.getAnalyzerSampleRate());

    juce::Array<juce::var> spectrum;
    spectrum.ensureStorageAllocated (static_cast<int> (values.size()));
    for (const auto v : values)
        spectrum.add (v);
    const juce::var shared (std::move (spectrum));

    auto telemetry = juce::DynamicObject::Ptr (new juce::DynamicObject());
    telemetry->setProperty ("pre", shared);
    telemetry->setProperty ("post", shared);
    telemetry->setProperty ("inPeakDb", static_cast<double> (processor.getInputPeakDb()));
    telemetry->setProperty ("outPeakDb", static_cast<double> (processor.getOutputPeakDb()));
    return toAsciiJson (juce::var (telemetry.get()));
}
