#pragma once

#include "render/Failure.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace Render
{
// The kinds of parameter the equaliser has.
enum class ParameterKind
{
    floating,
    boolean,
    choice
};

ParameterKind kindOf (const juce::RangedAudioParameter& parameter);

// A plain value's text as the user wrote it: a number in the parameter's
// unit, a bool as 0, 1, on, off, true or false, a choice by index or by its
// text (any case). The failure names only the problem; the caller says where.
Outcome<float> parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text);

// The number the whole text spells, if it spells a finite one.
std::optional<double> parseNumber (const juce::String& text);

// The parameter's plain range in words, e.g. "-24 to 24 dB" or "0 to 2".
juce::String describeRange (const juce::RangedAudioParameter& parameter);

// A plain value as text, without trailing zeros ("1000", "0.707", "-24").
juce::String formatPlain (double value);
} // namespace Render
