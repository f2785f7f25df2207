/*
 * Holds the parameter list that the processor shows the host against two sources: rows expanded
 * from bandParameterTable, and rows written out by hand. Both are brought to one Row form and
 * compared field by field in expectParameterIs, so a changed table entry can pass the first test
 * and still fail the second. Both tests find parameters by index, which makes the order part of
 * what is checked. The last test works on the reading side: it stores raw values and follows them
 * through ParameterRefs into BandParams.
 */
#include "plugin/BandParameterTable.h"
#include "plugin/ParameterRefs.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Kind = BandParameterRow::Kind;

// One parameter as the host sees it, and as the product promises it.
struct Row
{
    juce::String id, name;
    Kind kind;
    // Plain values, not normalised ones; a choice is given by its index.
    float start, end, interval, skew, defaultValue;
    juce::String label;
    juce::StringArray choices;
};

// A bool is compared as a range of 0 to 1 in steps of 1, without skew, label or choices.
Row boolRow (const juce::String& id, const juce::String& name, bool on)
{
    return { id, name, Kind::boolean, 0, 1, 1, 1, on ? 1.0f : 0.0f, {}, {} };
}

// The plain value is an index, so the range ends at the count less one: three processing modes
// give 0 to 2.
Row choiceRow (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int index)
{
    return { id, name, Kind::choice, 0, float (choices.size() - 1), 1, 1, float (index), {}, choices };
}

// The label stays empty for a value without a unit, such as Gain Scale.
Row floatRow (const juce::String& id, const juce::String& name, float start, float end, float interval, float skew, float def,
              const juce::String& label = {})
{
    return { id, name, Kind::floating, start, end, interval, skew, def, label, {} };
}

// The table's rows for one band, with that band's identifiers and names.
std::vector<Row> expandTable (int band)
{
    std::vector<Row> rows;
    for (const auto& parameter : bandParameterTable)
    {
        juce::StringArray choices;
        for (const auto* text : parameter.choices)
            choices.add (text);
        // Identifiers count bands from 0 and names from 1, so band 9 gives b9_freq and "Band 10
        // Freq".
        rows.push_back ({ ParamIDs::bandParamId (band, parameter.suffix), "Band " + juce::String (band + 1) + " " + parameter.name,
                          parameter.kind, parameter.start, parameter.end, parameter.interval, parameter.skew, parameter.defaultValue,
                          parameter.label, choices });
    }
    return rows;
}

// The sixteen parameters ahead of the bands, in host order. Adding, removing or moving one shifts
// the indices behind it, and the band tests count on the first band starting at 16.
std::vector<Row> globalRows()
{
    return { boolRow ("bypass", "Bypass", false),
             floatRow ("outputGain", "Output", -24, 24, 0.01f, 1, 0, "dB"),
             boolRow ("autoGain", "Auto Gain", false),
             floatRow ("gainScale", "Gain Scale", 0, 2, 0.01f, 1, 1),
             floatRow ("outputPan", "Pan", -1, 1, 0.01f, 1, 0),
             boolRow ("panMode", "Pan M/S", false),
             choiceRow ("processingMode", "Processing", { "Zero Latency", "Natural Phase", "Linear Phase" }, 0),
             boolRow ("phaseInvert", "Phase", false),
             boolRow ("analyzerPre", "Analyzer Pre", false),
             boolRow ("analyzerPost", "Analyzer Post", true),
             boolRow ("analyzerFreeze", "Analyzer Freeze", false),
             floatRow ("analyzerTilt", "Analyzer Tilt", 0, 4.5f, 0.1f, 1, 4.5f),
             choiceRow ("analyzerRes", "Analyzer Resolution", { "Low", "Medium", "High", "Maximum" }, 2),
             choiceRow ("analyzerSpeed", "Analyzer Speed", { "Slow", "Medium", "Fast" }, 1),
             choiceRow ("displayRange", "Display Range", { "3 dB", "6 dB", "12 dB", "30 dB" }, 2),
             boolRow ("pianoRoll", "Piano Roll", false) };
}

// Told from the JUCE class of the parameter; whatever is neither a bool nor a choice counts as
// floating.
Kind kindOf (juce::AudioProcessorParameter& p)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr)
        return Kind::boolean;
    return dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr ? Kind::choice : Kind::floating;
}

void expectParameterIs (juce::AudioProcessorParameter* p, const Row& row)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
    // A failed ASSERT returns from this helper only: the lines below never touch a null pointer,
    // but the calling test goes on to its next row.
    ASSERT_NE (ranged, nullptr) << row.id;
    EXPECT_EQ (ranged->paramID, row.id);
    // The argument is a length limit, far above the longest name here, so no name is cut short.
    EXPECT_EQ (ranged->getName (256), row.name) << row.id;
    EXPECT_EQ (kindOf (*ranged), row.kind) << row.id;
    const auto& range = ranged->getNormalisableRange();
    EXPECT_EQ (range.start, row.start) << row.id;
    EXPECT_EQ (range.end, row.end) << row.id;
    EXPECT_EQ (range.interval, row.interval) << row.id;
    EXPECT_EQ (range.skew, row.skew) << row.id;
    EXPECT_FALSE (range.symmetricSkew) << row.id;
    // getDefaultValue is normalised, so the plain default goes through the parameter's own
    // conversion first. A slope default of 5 in the range 0 to 15 becomes one third.
    EXPECT_EQ (ranged->getDefaultValue(), ranged->convertTo0to1 (row.defaultValue)) << row.id;
    EXPECT_EQ (ranged->getLabel(), row.label) << row.id;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
    {
        // The texts must match in order too, since the parameter's value is only an index into
        // them.
        EXPECT_EQ (choice->choices, row.choices) << row.id;
    }
    EXPECT_TRUE (ranged->isAutomatable()) << row.id;
    EXPECT_FALSE (ranged->isMetaParameter()) << row.id;
    EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter) << row.id;
}
} // namespace

// All 568 parameters in host order: the globals, then every band as the table expands.
TEST (ParameterTable, TheProcessorCreatesTheTableExpandedForEveryBand)
{
    QuorvelEQAudioProcessor processor;
    const auto& params = processor.getParameters();

    auto expected = globalRows();
    for (int band = 0; band < numBands; ++band)
        for (auto& row : expandTable (band))
            expected.push_back (row);

    // 16 globals and 24 bands of 23 rows make 16 + 552 = 568. Both sizes are asserted before the
    // loop, which indexes params by the expected count.
    ASSERT_EQ (expected.size(), 568u);
    ASSERT_EQ (params.size(), 568);
    for (size_t i = 0; i < expected.size(); ++i)
        expectParameterIs (params[static_cast<int> (i)], expected[i]);
}

// Rows written out as the product promises them, so that the table is held
// to the contract and not only to itself; index 16 + 23 i + j.
TEST (ParameterTable, BandRowsAsPromised)
{
    QuorvelEQAudioProcessor processor;
    const auto& params = processor.getParameters();
    const juce::StringArray types { "Bell",  "Low Shelf", "Low Cut",    "High Shelf", "High Cut",
                                    "Notch", "Band Pass", "Tilt Shelf", "Flat Tilt",  "All Pass" };
    // Position matters as much as text: index 5 is "12", the default slope, and index 15 is
    // "Brickwall".
    const juce::StringArray slopes { "0", "1.5", "3", "4.5", "6", "12", "18", "24", "30", "36", "42", "48", "60", "72", "96", "Brickwall" };
    struct Case
    {
        // For example 16 + 23 * 11 + 9 = 278 is the dynthresh row of band 11, which the host sees
        // as Band 12.
        int index;
        Row row;
    };
    // The cases sample the first band, some in between and the last one; 567 is 16 + 23 * 23 + 22,
    // the final parameter of all.
    const Case cases[] {
        { 16, boolRow ("b0_enabled", "Band 1 On", false) },
        { 17, choiceRow ("b0_type", "Band 1 Type", types, 0) },
        { 18, floatRow ("b0_freq", "Band 1 Freq", 20, 20000, 0.01f, 0.25f, 1000, "Hz") },
        { 20, floatRow ("b0_q", "Band 1 Q", 0.05f, 30, 0.001f, 0.4f, 1) },
        { 21, choiceRow ("b0_slope", "Band 1 Slope", slopes, 5) },
        { 16 + 23 * 9 + 2, floatRow ("b9_freq", "Band 10 Freq", 20, 20000, 0.01f, 0.25f, 1000, "Hz") },
        { 16 + 23 * 11 + 6, choiceRow ("b11_placement", "Band 12 Place", { "Stereo", "Left", "Right", "Mid", "Side" }, 0) },
        { 16 + 23 * 11 + 7, choiceRow ("b11_dynmode", "Band 12 Dyn", { "Off", "Auto", "Manual" }, 0) },
        { 16 + 23 * 11 + 9, floatRow ("b11_dynthresh", "Band 12 Dyn Thresh", -60, 0, 0.1f, 1, -24, "dB") },
        { 16 + 23 * 11 + 11, floatRow ("b11_dynrelease", "Band 12 Dyn Release", 1, 2000, 0.1f, 0.4f, 100, "ms") },
        { 16 + 23 * 11 + 15, floatRow ("b11_scfhi", "Band 12 SC High", 20, 20000, 0.1f, 0.4f, 20000, "Hz") },
        { 16 + 23 * 11 + 16, boolRow ("b11_gainq", "Band 12 Gain-Q", false) },
        { 16 + 23 * 23 + 18, floatRow ("b23_anatten", "Band 24 Analog Atten", 0, 24, 0.01f, 1, 0, "dB") },
        { 16 + 23 * 23 + 21, floatRow ("b23_satmix", "Band 24 Sat Mix", 0, 100, 0.1f, 1, 0, "%") },
        { 567, choiceRow ("b23_satstyle", "Band 24 Sat Style", { "Tape", "Tube", "Fold" }, 0) },
    };
    for (const auto& c : cases)
        expectParameterIs (params[c.index], c.row);

    // The framework's texts: as many decimals as the step needs.
    const std::pair<const char*, std::pair<float, const char*>> texts[] {
        { "b4_freq", { 1000.0f, "1000.00" } },  { "b4_q", { 0.707f, "0.707" } },    { "b4_dynrelease", { 100.0f, "100.0" } },
        { "b4_slope", { 15.0f, "Brickwall" } }, { "b4_sat", { 1.0f, "On" } },       { "b4_satstyle", { 1.0f, "Tube" } },
        { "b4_gain", { -6.5f, "-6.50" } },      { "b4_satmix", { 12.3f, "12.3" } },
    };
    for (const auto& [id, value] : texts)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // getText takes a normalised value and converts it back, so this also shows that the round
        // trip lands on the same step: 0.707 for b4_q, whose step is 0.001.
        EXPECT_EQ (p->getText (p->convertTo0to1 (value.first), 100), value.second) << id;
    }
}

// Each plain value lands in its own field of BandParams, in the DSP's unit:
// a percentage as a fraction, bools on above one half, choices truncated
// and kept inside their lists.
TEST (ParameterTable, ReadsEachValueIntoItsOwnField)
{
    QuorvelEQAudioProcessor processor;
    ParameterRefs refs (processor.parameters);
    // Several values lie outside their lists or between entries. Type 12, placement 7.9 and
    // satstyle 5 are held to the last entry, slope -3 to the first, while dynmode 1.9 truncates to
    // 1, Auto. scfilter at exactly 0.5 reads as off, and analog at 0.6 as on.
    const std::pair<const char*, float> plain[] {
        { "enabled", 0.75f },  { "type", 12.0f },        { "freq", 1234.5f },  { "gain", -7.25f },   { "q", 2.5f },
        { "slope", -3.0f },    { "placement", 7.9f },    { "dynmode", 1.9f },  { "dynrange", 5.5f }, { "dynthresh", -33.0f },
        { "dynattack", 4.5f }, { "dynrelease", 250.0f }, { "dynextsc", 1.0f }, { "scfilter", 0.5f }, { "scflo", 150.0f },
        { "scfhi", 9000.0f },  { "gainq", 1.0f },        { "analog", 0.6f },   { "anatten", 3.0f },  { "sat", 0.0f },
        { "satdrive", 18.0f }, { "satmix", 37.0f },      { "satstyle", 5.0f },
    };
    // Storing into the raw atomic bypasses the parameter's range and steps. Set through the
    // parameter itself, a type of 12 would be clamped before readBand could see it.
    for (const auto& [suffix, value] : plain)
        processor.parameters.getRawParameterValue (ParamIDs::bandParamId (4, suffix))->store (value);

    BandParams expected;
    expected.enabled = true;
    expected.type = FilterType::AllPass;
    // This and the other fractional settings, such as -7.25 and 4.5, are exact in float, so
    // widening them to double changes nothing and plain equality holds.
    expected.freq = 1234.5;
    expected.gain = -7.25;
    expected.q = 2.5;
    expected.slope = 0;
    expected.placement = Placement::Side;
    expected.dynMode = DynamicMode::Auto;
    expected.dynRange = 5.5;
    expected.dynThresh = -33.0;
    expected.dynAttack = 4.5;
    expected.dynRelease = 250.0;
    expected.dynExtSc = true;
    expected.scFilter = false;
    expected.scLow = 150.0;
    expected.scHigh = 9000.0;
    expected.gainQ = true;
    expected.analog = true;
    expected.analogAtten = 3.0;
    expected.sat = false;
    expected.satDrive = 18.0;
    // 37 percent as a fraction, written as a product with 0.01. Another way to compute it could
    // round to a neighbouring double, which an equality check does not forgive.
    expected.satMix = 37.0 * 0.01;
    expected.satStyle = SaturationStyle::Fold;

    EXPECT_EQ (refs.readBand (4), expected);
    // The neighbours keep their defaults.
    for (const int band : { 3, 5 })
    {
        EXPECT_FALSE (refs.readBand (band).enabled) << band;
        // Band 4 was given a slope of -3, which reads as 0, so a 5 here shows that the write
        // stayed within its own band.
        EXPECT_EQ (refs.readBand (band).slope, 5) << band;
    }
}
