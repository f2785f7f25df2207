/*
 * Gives the layout and the value lookups one shared set of identifiers and counts. Everything
 * about bands is derived from bandParameterTable at compile time, so a new row there reaches the
 * suffixes and the totals without an edit here.
 */
#pragma once

#include "plugin/BandParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Identifiers of the 16 global parameters, and the band identifier scheme
// "b<index>_<suffix>".
namespace ParamIDs
{
inline constexpr const char* bypass = "bypass";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* autoGain = "autoGain";
inline constexpr const char* gainScale = "gainScale";
inline constexpr const char* outputPan = "outputPan";
inline constexpr const char* panMode = "panMode";
inline constexpr const char* processingMode = "processingMode";
inline constexpr const char* phaseInvert = "phaseInvert";
inline constexpr const char* analyzerPre = "analyzerPre";
inline constexpr const char* analyzerPost = "analyzerPost";
inline constexpr const char* analyzerFreeze = "analyzerFreeze";
inline constexpr const char* analyzerTilt = "analyzerTilt";
inline constexpr const char* analyzerRes = "analyzerRes";
inline constexpr const char* analyzerSpeed = "analyzerSpeed";
inline constexpr const char* displayRange = "displayRange";
inline constexpr const char* pianoRoll = "pianoRoll";

// The band suffixes in creation order.
inline constexpr auto bandSuffixes = []
{
    // Position j matches row j of the table and so the BandParameter of that value; ParameterRefs
    // relies on this when it pairs looked-up values with the rows' readers.
    std::array<const char*, bandParameterTable.size()> suffixes {};
    for (size_t j = 0; j < suffixes.size(); ++j)
        suffixes[j] = bandParameterTable[j].suffix;
    return suffixes;
}();

juce::String bandParamId (int bandIndex, const juce::String& suffix);
} // namespace ParamIDs

// Counted by hand, so it must change together with the globals added in createParameterLayout.
// With 24 bands the total is 16 + 24 * 23 = 568.
inline constexpr int numGlobalParameters = 16;
inline constexpr int numBandParameters = static_cast<int> (bandParameterTable.size());
inline constexpr int numParameters = numGlobalParameters + numBands * numBandParameters;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
