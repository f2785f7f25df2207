/*
 * Checks how text from the command line becomes parameter values in plain units, first one value
 * at a time through parsePlainValue and then as a list through applySettings. The parameters come
 * from a real processor, so ranges and choice names are the ones it declares. Results are variants
 * or optionals in which a failure carries the message to print.
 */
#include "plugin/PluginProcessor.h"
#include "render/PlainValues.h"
#include "render/RenderSettings.h"

#include <gtest/gtest.h>

using namespace Render;

TEST (RenderPlainValues, ReadsEachKindOfParameter)
{
    QuorvelEQAudioProcessor processor;
    struct Case
    {
        const char* id;
        const char* text;
        float plain;       // when accepted
        const char* error; // start of the message when refused
    };
    // Numbers may have spaces around them but no unit, and nan and inf are refused although they
    // parse as floats in C. Choices take an index or a name in any case: 1.5 is refused for
    // processingMode, yet for b0_slope it is the name of choice 1. Switches take 0, 1 or a word.
    const Case cases[] {
        { "b0_gain", "6", 6.0f, nullptr },
        { "b0_gain", " -24 ", -24.0f, nullptr },
        { "b0_freq", "1e3", 1000.0f, nullptr },
        { "b0_freq", "20000", 20000.0f, nullptr },
        { "b0_gain", "24.01", 0, "out of range, -24 to 24 dB" },
        { "b0_q", "0.04", 0, "out of range, 0.05 to 30" },
        { "b0_gain", "abc", 0, "not a number: abc" },
        { "b0_gain", "6dB", 0, "not a number" },
        { "b0_gain", "nan", 0, "not a number" },
        { "b0_gain", "inf", 0, "not a number" },
        { "b0_gain", "", 0, "no value" },
        { "processingMode", "2", 2.0f, nullptr },
        { "processingMode", "linear phase", 2.0f, nullptr },
        { "processingMode", "3", 0, "choice index out of range, 0 to 2 (Zero Latency, Natural Phase, Linear Phase)" },
        { "processingMode", "-1", 0, "choice index out of range" },
        { "processingMode", "1.5", 0, "not a choice index" },
        { "processingMode", "Fast", 0, "not one of the choices" },
        { "b0_slope", "Brickwall", 15.0f, nullptr },
        { "b0_slope", "1.5", 1.0f, nullptr }, // not an index: the text
        { "b0_enabled", "1", 1.0f, nullptr },
        { "b0_enabled", "off", 0.0f, nullptr },
        { "b0_enabled", "True", 1.0f, nullptr },
        { "b0_enabled", "2", 0, "not a switch value" },
        { "b0_enabled", "0.5", 0, "not a switch value" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto value = parsePlainValue (*parameter, c.text);
        // A null error marks a case that must be accepted; otherwise the message has to begin with
        // the given text.
        if (c.error == nullptr)
        {
            ASSERT_EQ (failureOf (value), nullptr) << c.id << "=" << c.text << ": " << failureOf (value)->message;
            EXPECT_EQ (std::get<float> (value), c.plain) << c.id << "=" << c.text;
        }
        else
        {
            ASSERT_NE (failureOf (value), nullptr) << c.id << "=" << c.text;
            EXPECT_TRUE (failureOf (value)->message.startsWith (c.error)) << c.id << "=" << c.text << " -> " << failureOf (value)->message;
        }
    }
}

TEST (RenderPlainValues, SettingsApplyInOrderAndUnknownIdsAreUsageErrors)
{
    QuorvelEQAudioProcessor processor;
    RenderOptions options;
    // b3_gain appears twice on purpose: the later entry wins, so -4.5 is expected and not 6.
    options.settings = { { "b3_gain", "6" }, { "b3_gain", "-4.5" }, { "processingMode", "Natural Phase" } };
    ASSERT_FALSE (applySettings (processor, options).has_value());
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("b3_gain")->load(), -4.5f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("processingMode")->load(), 1.0f);

    // Ids have to match exactly; b09_gain, for example, is not taken as b9_gain.
    for (const char* id : { "b24_gain", "b09_gain", "Bypass", "gain" })
    {
        QuorvelEQAudioProcessor fresh;
        // The valid setting comes first, so applying entries one by one up to the bad one would
        // leave b0_gain at 3 and fail the last check.
        options.settings = { { "b0_gain", "3" }, { id, "1" } };
        const auto failure = applySettings (fresh, options);
        ASSERT_TRUE (failure.has_value()) << id;
        EXPECT_EQ (failure->exitCode, exitUsage);
        EXPECT_TRUE (failure->message.contains ("unknown parameter \"" + juce::String (id) + "\"")) << failure->message;
        // Nothing applies when one setting is wrong.
        EXPECT_EQ (fresh.parameters.getRawParameterValue ("b0_gain")->load(), 0.0f);
    }
}
