/*
 * Builds small documents through JsonText's begin, key, value and end calls and pins the exact
 * text, then parses that text with juce::JSON to confirm that a double and a non-ASCII string come
 * back unchanged.
 */
#include "editor/JsonText.h"

#include <gtest/gtest.h>

#include <limits>

TEST (JsonText, WritesNestedValuesInOrder)
{
    JsonText json;
    json.beginObject();
    json.field ("a", 1);
    json.key ("list");
    json.beginArray();
    json.value (0.1);
    json.value (-120.0);
    json.beginObject();
    json.endObject();
    json.beginArray();
    json.endArray();
    json.value (true);
    json.endArray();
    json.field ("b", false);
    json.field ("c", std::numeric_limits<double>::infinity());
    json.field ("d", std::numeric_limits<double>::quiet_NaN());
    // The float widened to double is not -60.1, so all 17 digits are needed for it to parse back
    // equal.
    json.field ("e", static_cast<double> (-60.1f));
    json.endObject();

    EXPECT_EQ (json.toString(), R"({"a":1,"list":[0.1,-120,{},[],true],"b":false,"c":null,"d":null,"e":-60.099998474121094})");
    // Doubles survive the trip through the page's parser exactly.
    EXPECT_EQ (static_cast<double> (juce::JSON::parse (json.toString())["e"]), static_cast<double> (-60.1f));
}

TEST (JsonText, EscapesEverythingOutsidePrintableAscii)
{
    const auto text = juce::String ("q\"b\\ t\tn\n") + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80"));
    JsonText json;
    json.beginArray();
    json.value (text);
    json.endArray();

    EXPECT_EQ (json.toString(), R"(["q\"b\\ t\u0009n\u000a\u00e9\u2500\ud83d\ude00"])");
    EXPECT_EQ (juce::JSON::parse (json.toString())[0].toString(), text);
}
