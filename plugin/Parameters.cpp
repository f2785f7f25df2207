#include "plugin/Parameters.h"

namespace
{
using Range = juce::NormalisableRange<float>;

juce::ParameterID pid (const juce::String& id) { return { id, 0 }; }

auto floatParam (const juce::String& id, const juce::String& name, Range range, float def, const juce::String& label = {})
{
    return std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, def,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

auto boolParam (const juce::String& id, const juce::String& name, bool def)
{
    return std::make_unique<juce::AudioParameterBool> (pid (id), name, def);
}

auto choiceParam (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
{
    return std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, def);
}
} // namespace

juce::String ParamIDs::bandParamId (int bandIndex, const juce::String& suffix) { return "b" + juce::String (bandIndex) + "_" + suffix; }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParamIDs;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (boolParam (bypass, "Bypass", false), floatParam (outputGain, "Output", { -24.0f, 24.0f, 0.01f }, 0.0f, "dB"),
                boolParam (autoGain, "Auto Gain", false), floatParam (gainScale, "Gain Scale", { 0.0f, 2.0f, 0.01f }, 1.0f),
                floatParam (outputPan, "Pan", { -1.0f, 1.0f, 0.01f }, 0.0f), boolParam (panMode, "Pan M/S", false),
                choiceParam (processingMode, "Processing", { "Zero Latency", "Natural Phase", "Linear Phase" }, 0),
                boolParam (phaseInvert, "Phase", false), boolParam (analyzerPre, "Analyzer Pre", false),
                boolParam (analyzerPost, "Analyzer Post", true), boolParam (analyzerFreeze, "Analyzer Freeze", false),
                floatParam (analyzerTilt, "Analyzer Tilt", { 0.0f, 4.5f, 0.1f }, 4.5f),
                choiceParam (analyzerRes, "Analyzer Resolution", { "Low", "Medium", "High", "Maximum" }, 2),
                choiceParam (analyzerSpeed, "Analyzer Speed", { "Slow", "Medium", "Fast" }, 1),
                choiceParam (displayRange, "Display Range", { "3 dB", "6 dB", "12 dB", "30 dB" }, 2),
                boolParam (pianoRoll, "Piano Roll", false));

    const juce::StringArray types { "Bell",  "Low Shelf", "Low Cut",    "High Shelf", "High Cut",
                                    "Notch", "Band Pass", "Tilt Shelf", "Flat Tilt",  "All Pass" };
    const juce::StringArray placements { "Stereo", "Left", "Right", "Mid", "Side" };
    const juce::StringArray slopes { "0", "1.5", "3", "4.5", "6", "12", "18", "24", "30", "36", "42", "48", "60", "72", "96", "Brickwall" };
    const juce::StringArray dynModes { "Off", "Auto", "Manual" };

    for (int i = 0; i < 24; ++i)
    {
        const auto prefix = "Band " + juce::String (i + 1) + " ";
        const auto id = [i] (const char* suffix) { return bandParamId (i, suffix); };

        layout.add (boolParam (id ("enabled"), prefix + "On", false), choiceParam (id ("type"), prefix + "Type", types, 0),
                    floatParam (id ("freq"), prefix + "Freq", { 20.0f, 20000.0f, 0.01f, 0.25f }, 1000.0f, "Hz"),
                    floatParam (id ("gain"), prefix + "Gain", { -24.0f, 24.0f, 0.01f }, 0.0f, "dB"),
                    floatParam (id ("q"), prefix + "Q", { 0.05f, 30.0f, 0.001f, 0.4f }, 1.0f),
                    choiceParam (id ("slope"), prefix + "Slope", slopes, 5),
                    choiceParam (id ("placement"), prefix + "Place", placements, 0),
                    choiceParam (id ("dynmode"), prefix + "Dyn", dynModes, 0),
                    floatParam (id ("dynrange"), prefix + "Dyn Range", { -24.0f, 24.0f, 0.01f }, 0.0f, "dB"),
                    floatParam (id ("dynthresh"), prefix + "Dyn Thresh", { -60.0f, 0.0f, 0.1f }, -24.0f, "dB"),
                    floatParam (id ("dynattack"), prefix + "Dyn Attack", { 0.1f, 300.0f, 0.01f, 0.4f }, 10.0f, "ms"),
                    floatParam (id ("dynrelease"), prefix + "Dyn Release", { 1.0f, 2000.0f, 0.1f, 0.4f }, 100.0f, "ms"),
                    boolParam (id ("dynextsc"), prefix + "Ext SC", false), boolParam (id ("scfilter"), prefix + "SC Filter", false),
                    floatParam (id ("scflo"), prefix + "SC Low", { 20.0f, 20000.0f, 0.1f, 0.4f }, 20.0f, "Hz"),
                    floatParam (id ("scfhi"), prefix + "SC High", { 20.0f, 20000.0f, 0.1f, 0.4f }, 20000.0f, "Hz"),
                    boolParam (id ("gainq"), prefix + "Gain-Q", false), boolParam (id ("analog"), prefix + "Analog", false),
                    floatParam (id ("anatten"), prefix + "Analog Atten", { 0.0f, 24.0f, 0.01f }, 0.0f, "dB"),
                    boolParam (id ("sat"), prefix + "Saturation", false),
                    floatParam (id ("satdrive"), prefix + "Sat Drive", { 0.0f, 24.0f, 0.01f }, 0.0f, "dB"),
                    floatParam (id ("satmix"), prefix + "Sat Mix", { 0.0f, 100.0f, 0.1f }, 0.0f, "%"),
                    choiceParam (id ("satstyle"), prefix + "Sat Style", { "Tape", "Tube", "Fold" }, 0));
    }
    return layout;
}
