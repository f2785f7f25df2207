/*
 * Opens an audio file for the renderer and reads blocks of frames from it. openInputFile puts the
 * file through a chain of checks, each with its own message, and hands out an InputFile only when
 * all of them pass. InputFile::read relies on those checks, above all on the limit of two
 * channels.
 */
#include "render/InputFile.h"

#include "render/PlainValues.h"

namespace Render
{
namespace
{
// The readers give silence for frames a file announces but does not hold;
// mapping the announced frames shows how many are really there.
bool isCutShort (juce::AudioFormatManager& formats, const juce::File& file, juce::int64 announcedFrames)
{
    if (announcedFrames <= 0)
        return false;
    // The first format that can map the file decides. If none can, there is nothing to compare and
    // the file counts as whole.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped { formats.getKnownFormat (i)->createMemoryMappedReader (file) })
            return ! mapped->mapEntireFile() || mapped->getMappedSection().getEnd() < announcedFrames;
    return false;
}
} // namespace

bool InputFile::read (juce::AudioBuffer<float>& dest, int destChannel, int destOffset, juce::int64 start, int count) const
{
    const int channels = numChannels();
    // With 1000 frames in the file, start 900 and count 256, 100 frames are available and the last
    // 156 are cleared. A start past the end gives a negative difference, which the limit turns
    // into 0.
    const int available = static_cast<int> (juce::jlimit<juce::int64> (0, count, numFrames() - start));
    for (int ch = 0; ch < channels; ++ch)
        dest.clear (destChannel + ch, destOffset + available, count - available);
    if (available == 0)
        return true;

    // Two entries are enough because openInputFile refuses files with more channels.
    float* pointers[2] {};
    for (int ch = 0; ch < channels; ++ch)
        pointers[ch] = dest.getWritePointer (destChannel + ch, destOffset);
    return reader->read (pointers, channels, start, available);
}

Outcome<InputFile> openInputFile (juce::AudioFormatManager& formats, const juce::String& path, const juce::String& what)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto where = what + " " + path.quoted() + ": ";

    if (file.isDirectory())
        return renderFailure (where + "is a directory");
    if (! file.existsAsFile())
        return renderFailure (where + "no such file");

    // This stream only finds out whether the file can be opened, so that a system error gets its
    // own message instead of the one about formats. It is closed again before the reader opens the
    // file.
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return renderFailure (where + "cannot be read (" + stream->getStatus().getErrorMessage() + ")");
    stream.reset();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return renderFailure (where + "not a WAV or AIFF file this program reads");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return renderFailure (where + "has " + juce::String (reader->numChannels) + " channels; only mono and stereo are rendered");
    // Stated as the negation of the accepted range, so that a rate that is not a number fails as
    // well.
    if (! (reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
        return renderFailure (where + "sample rate " + formatPlain (reader->sampleRate) + " Hz is outside " + formatPlain (lowestSampleRate)
                              + " to " + formatPlain (highestSampleRate) + " Hz");
    if (reader->lengthInSamples < 0)
        return renderFailure (where + "damaged: negative length");
    if (isCutShort (formats, file, reader->lengthInSamples))
        return renderFailure (where + "damaged: cut short of the " + juce::String (reader->lengthInSamples)
                              + " frames its header announces");

    return InputFile { std::move (reader), file };
}
} // namespace Render
