#pragma once

#include "render/Failure.h"
#include "render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Render
{
// The output's sample format when the command line leaves it open: what
// the input had, or the nearest format the renderer writes.
OutputBits outputBitsFor (int inputBitsPerSample, bool inputIsFloat);

int bitsPerSample (OutputBits bits);

// Rounds float samples to the nearest step of an integer format, clipped to
// its range, left-justified in 32 bits as the format writers take them.
void quantise (const float* source, int* dest, int numSamples, int bits) noexcept;

// A WAV file written to a temporary file beside OUT and moved onto OUT only
// when it is complete: OUT is never half-written, and an existing OUT stays
// as it was if anything fails. Destroying it uncommitted removes the
// temporary file.
class OutputFile
{
public:
    static Outcome<std::unique_ptr<OutputFile>> create (const juce::String& path, bool replaceExisting, double sampleRate, int numChannels,
                                                        OutputBits bits, int maximumFrames);
    ~OutputFile();

    bool write (const juce::AudioBuffer<float>& source, int offset, int numFrames);

    // Finishes the file and moves it onto OUT.
    std::optional<Failure> commit();

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporary() const noexcept { return temporary; }

private:
    OutputFile (juce::File targetFile, juce::File temporaryFile, bool replace);

    juce::File target, temporary;
    bool replaceExisting;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::HeapBlock<int> quantised;
    int numChannels = 0, bits = 32, capacity = 0;
    juce::int64 framesWritten = 0;
    bool committed = false, writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
} // namespace Render
