/*
 * Turns the text a user writes for a parameter into a plain float, and plain values back into
 * text. parsePlainValue reads the text as a number once through parseNumber, lets kindOf pick the
 * rules, and returns a value or a failure that states what would be accepted. A choice comes back
 * as its index and a switch as 0 or 1, so results are plain values, not normalised ones. No state
 * is kept between calls.
 */
#include "render/PlainValues.h"

#include <cmath>
#include <cstdlib>

namespace Render
{
ParameterKind kindOf (const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr)
        return ParameterKind::choice;
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return ParameterKind::boolean;
    // A parameter of another class, an AudioParameterInt for one, also lands here, so fractions
    // are accepted for it.
    return ParameterKind::floating;
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12 dB" leaves end short of the text's
    // end and is refused. The finite test drops "inf", "nan" and overflows such as "1e999".
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String formatPlain (double value)
{
    // 1000 becomes "1000.000000", then "1000." and "1000"; a tiny negative such as -0.0000001
    // becomes "-0", which the last line turns into "0".
    auto text = juce::String (value, 6, false);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

juce::String describeRange (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    auto text = formatPlain (range.start) + " to " + formatPlain (range.end);
    if (parameter.getLabel().isNotEmpty())
        text << " " << parameter.getLabel();
    return text;
}

Outcome<float> parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto value = text.trim();
    if (value.isEmpty())
        return renderFailure ("no value");

    const auto& range = parameter.getNormalisableRange();
    const auto number = parseNumber (value);

    switch (kindOf (parameter))
    {
        case ParameterKind::choice:
        {
            const auto& choices = dynamic_cast<const juce::AudioParameterChoice&> (parameter).choices;
            const auto list = "(" + choices.joinIntoString (", ") + ")";
            // A whole number is an index; anything else is a choice's text
            // ("1.5" names a slope).
            if (number.has_value() && *number == std::floor (*number))
            {
                // Checked as a double before the cast, so a huge number is refused rather than
                // converted. With three choices, 0 to 2 pass.
                if (*number < 0.0 || *number >= choices.size())
                    return renderFailure ("choice index out of range, 0 to " + juce::String (choices.size() - 1) + " " + list);
                return static_cast<float> (*number);
            }
            for (int i = 0; i < choices.size(); ++i)
                if (choices[i].equalsIgnoreCase (value))
                    return static_cast<float> (i);
            if (number.has_value())
                return renderFailure ("not a choice index: " + value + " " + list);
            return renderFailure ("not one of the choices " + list);
        }

        case ParameterKind::boolean:
            if ((number.has_value() && *number == 1.0) || value.equalsIgnoreCase ("on") || value.equalsIgnoreCase ("true"))
                return 1.0f;
            if ((number.has_value() && *number == 0.0) || value.equalsIgnoreCase ("off") || value.equalsIgnoreCase ("false"))
                return 0.0f;
            return renderFailure ("not a switch value: " + value + " (0, 1, on, off, true or false)");

        case ParameterKind::floating:
            if (! number.has_value())
                return renderFailure ("not a number: " + value);
            // Both ends are allowed, and a value outside is refused, not clamped. The range's step
            // is not applied here.
            if (*number < range.start || *number > range.end)
                return renderFailure ("out of range, " + describeRange (parameter));
            return static_cast<float> (*number);
    }
    return renderFailure ("no value");
}
} // namespace Render
