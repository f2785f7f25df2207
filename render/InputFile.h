#pragma once

#include "render/Failure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Render
{
// An audio file opened for reading: WAV or AIFF, mono or stereo, at a sample
// rate the processor runs at.
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::File file;

    int numChannels() const { return static_cast<int> (reader->numChannels); }
    juce::int64 numFrames() const { return reader->lengthInSamples; }
    double sampleRate() const { return reader->sampleRate; }

    // Reads frames [start, start + count) into channels 0.. of dest at
    // offset; frames past the end of the file read as silence.
    bool read (juce::AudioBuffer<float>& dest, int destChannel, int destOffset, juce::int64 start, int count) const;
};

inline constexpr double lowestSampleRate = 8000.0;
inline constexpr double highestSampleRate = 384000.0;

// what names the file in messages ("input", "side chain").
Outcome<InputFile> openInputFile (juce::AudioFormatManager& formats, const juce::String& path, const juce::String& what);
} // namespace Render
