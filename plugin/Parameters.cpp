/*
 * Builds the whole parameter set for the AudioProcessorValueTreeState: the globals are written out
 * one by one, the band parameters are generated from bandParameterTable, once per band. Small
 * factories wrap JUCE's parameter classes, and the row's kind picks among them. ParameterRefs
 * later finds the band values through the same identifier function.
 */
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

std::unique_ptr<juce::RangedAudioParameter> bandParameter (const BandParameterRow& parameter, const juce::String& id,
                                                           const juce::String& prefix, const juce::StringArray& choices)
{
    const auto name = prefix + parameter.name;
    switch (parameter.kind)
    {
        case BandParameterRow::Kind::boolean: return boolParam (id, name, parameter.defaultValue > 0.5f);
        // Row defaults are plain floats: slope's 5.0f becomes index 5, the text "12". The row's
        // numeric range is not passed on for bools and choices.
        case BandParameterRow::Kind::choice: return choiceParam (id, name, choices, static_cast<int> (parameter.defaultValue));
        case BandParameterRow::Kind::floating: break;
    }
    // Floats keep the row's skew, so freq at half travel is 20 + 19980 * 0.5^(1 / 0.25), about
    // 1269 Hz.
    return floatParam (id, name, { parameter.start, parameter.end, parameter.interval, parameter.skew }, parameter.defaultValue,
                       parameter.label);
}
} // namespace

// The index counts from 0 but display names count from 1: index 0 with "freq" gives "b0_freq",
// shown as "Band 1 Freq".
juce::String ParamIDs::bandParamId (int bandIndex, const juce::String& suffix) { return "b" + juce::String (bandIndex) + "_" + suffix; }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParamIDs;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The Processing texts must keep the order of the ProcessingMode values, because ParameterRefs
    // casts the chosen index straight to that type.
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

    // Each band's choice lists are made once, for all 24 bands.
    std::array<juce::StringArray, bandParameterTable.size()> choices;
    // Bool and float rows have no choices, so their lists stay empty and bandParameter ignores
    // them.
    for (size_t j = 0; j < bandParameterTable.size(); ++j)
        for (const auto* text : bandParameterTable[j].choices)
            choices[j].add (text);

    // Row j of band i is parameter 16 + 23 * i + j in creation order, counted from 0: the second
    // band's freq is 16 + 23 + 2 = 41.
    for (int i = 0; i < numBands; ++i)
    {
        const auto prefix = "Band " + juce::String (i + 1) + " ";
        for (size_t j = 0; j < bandParameterTable.size(); ++j)
            layout.add (bandParameter (bandParameterTable[j], bandParamId (i, bandParameterTable[j].suffix), prefix, choices[j]));
    }
    return layout;
}
