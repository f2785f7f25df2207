#pragma once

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

// The 23 band suffixes in creation order.
inline constexpr std::array<const char*, 23> bandSuffixes { "enabled",   "type",     "freq",     "gain",      "q",         "slope",
                                                            "placement", "dynmode",  "dynrange", "dynthresh", "dynattack", "dynrelease",
                                                            "dynextsc",  "scfilter", "scflo",    "scfhi",     "gainq",     "analog",
                                                            "anatten",   "sat",      "satdrive", "satmix",    "satstyle" };

juce::String bandParamId (int bandIndex, const juce::String& suffix);
} // namespace ParamIDs

inline constexpr int numGlobalParameters = 16;
inline constexpr int numBandParameters = 23;
inline constexpr int numParameters = numGlobalParameters + 24 * numBandParameters;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
