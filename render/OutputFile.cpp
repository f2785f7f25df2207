/*
 * Writes the rendered audio as WAV through a temporary file in the folder of OUT. The calls run in
 * the order create, write as often as needed, then commit once, which closes the writer, checks
 * the size and puts the file in place. A failed write is remembered in writeFailed, so commit
 * refuses the file even if the caller ignored the result. The committed flag tells the destructor
 * whether the temporary file is still to be deleted.
 */
#include "render/OutputFile.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace Render
{
namespace
{
std::filesystem::path pathOf (const juce::File& file) { return std::filesystem::path (file.getFullPathName().toStdString()); }

juce::String describe (const std::error_code& error) { return juce::String (error.message()).toLowerCase(); }
} // namespace

OutputBits outputBitsFor (int inputBitsPerSample, bool inputIsFloat)
{
    // Integer input above 24 bits becomes float, as there is no wider integer format to choose. An
    // 8-bit input becomes int16.
    if (inputIsFloat || inputBitsPerSample > 24)
        return OutputBits::float32;
    return inputBitsPerSample > 16 ? OutputBits::int24 : OutputBits::int16;
}

int bitsPerSample (OutputBits bits)
{
    switch (bits)
    {
        case OutputBits::int16: return 16;
        case OutputBits::int24: return 24;
        case OutputBits::float32: break;
    }
    return 32;
}

// For 16 bits the scale is 32768 and the shift 16: 0.5 becomes 16384, while 1.0 would be 32768 and
// is clipped to 32767. The negative end reaches the full -32768.
void quantise (const float* source, int* dest, int numSamples, int bits) noexcept
{
    const double scale = std::ldexp (1.0, bits - 1);
    const double highest = scale - 1.0;
    const int shift = 32 - bits;
    // Adding and taking away 1.5 * 2^52 rounds to the nearest integer, ties
    // to even, as nearbyint does, in a loop the compiler can vectorise.
    constexpr double roundingBias = 6755399441055744.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double clipped = juce::jlimit (-scale, highest, static_cast<double> (source[i]) * scale);
        // The compiler must keep both operations as written: under options that let it reorder
        // floating-point arithmetic they could cancel out and the rounding would be lost.
        const double step = (clipped + roundingBias) - roundingBias;
        // The shift is done on an unsigned value because shifting a negative int left is undefined
        // before C++20.
        dest[i] = static_cast<int> (static_cast<juce::uint32> (static_cast<int> (step)) << shift);
    }
}

Outcome<std::unique_ptr<OutputFile>> OutputFile::create (const juce::String& path, bool replaceExisting, double sampleRate, int numChannels,
                                                         OutputBits bits, int maximumFrames)
{
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto where = "output " + path.quoted() + ": ";

    if (target.isDirectory())
        return renderFailure (where + "is a directory");
    if (target.exists() && ! replaceExisting)
        return renderFailure (where + "exists (--force replaces it)");

    // The temporary file goes in the same folder as OUT because a rename or a hard link works only
    // within one file system.
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return renderFailure (where + "folder " + folder.getFullPathName().quoted() + " does not exist");

    juce::File temporary;
    do
        temporary = folder.getChildFile ("." + target.getFileName() + "."
                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".part");
    while (temporary.exists());

    // Made before the file is opened, so that each failure return below deletes the temporary file
    // through the destructor. The stream is declared later and therefore closed first.
    std::unique_ptr<OutputFile> output (new OutputFile (target, temporary, replaceExisting));

    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (! stream->openedOk())
        return renderFailure (where + "cannot write in " + folder.getFullPathName().quoted() + " ("
                              + stream->getStatus().getErrorMessage().toLowerCase() + ")");

    const int bitDepth = bitsPerSample (bits);
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    output->writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, layout, bitDepth, {}, 0));
    if (output->writer == nullptr)
        return renderFailure (where + "cannot write a " + juce::String (bitDepth) + "-bit WAV file at " + juce::String (sampleRate)
                              + " Hz");
    // Released only after the null check: without a writer, the stream still belongs to this
    // function and is closed on return.
    stream.release(); // the writer owns it now

    output->numChannels = numChannels;
    output->bits = bitDepth;
    output->capacity = maximumFrames;
    // One block of maximumFrames per channel, for integer formats only; float output is written
    // straight from the source buffer.
    if (bits != OutputBits::float32)
        output->quantised.calloc (static_cast<size_t> (numChannels) * static_cast<size_t> (maximumFrames));
    return output;
}

OutputFile::OutputFile (juce::File targetFile, juce::File temporaryFile, bool replace) :
    target (std::move (targetFile)),
    temporary (std::move (temporaryFile)),
    replaceExisting (replace)
{
}

OutputFile::~OutputFile()
{
    // The file must be closed before it is deleted, since some systems refuse to delete an open
    // file.
    writer.reset();
    if (! committed)
        temporary.deleteFile();
}

// numFrames must not exceed the capacity given to create, or one channel would run into the next
// in the quantised buffer. The result covers earlier calls too: after one failure it stays false.
bool OutputFile::write (const juce::AudioBuffer<float>& source, int offset, int numFrames)
{
    jassert (numFrames <= capacity && source.getNumChannels() >= numChannels);
    if (numFrames <= 0)
        return ! writeFailed;

    bool ok = false;
    if (bits == 32)
    {
        const float* channels[2] {};
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = source.getReadPointer (ch, offset);
        ok = writer->writeFromFloatArrays (channels, numChannels, numFrames);
    }
    else
    {
        const int* channels[3] {}; // null-terminated, as the writers read it
        for (int ch = 0; ch < numChannels; ++ch)
        {
            int* dest = quantised.get() + ch * capacity;
            quantise (source.getReadPointer (ch, offset), dest, numFrames, bits);
            channels[ch] = dest;
        }
        ok = writer->write (channels, numFrames);
    }

    framesWritten += numFrames;
    writeFailed = writeFailed || ! ok;
    return ! writeFailed;
}

std::optional<Failure> OutputFile::commit()
{
    const auto where = "output " + target.getFullPathName().quoted() + ": ";
    writer.reset(); // writes the final header and closes the file

    // The writer reports no error once it is closed: a file shorter than its
    // samples means the disk filled up or the folder went away.
    const auto dataBytes = framesWritten * numChannels * (bits / 8);
    // The header makes a complete file larger than its samples alone. For example, 1000 stereo
    // frames at 24 bits need at least 1000 * 2 * 3 = 6000 bytes.
    if (writeFailed || temporary.getSize() < dataBytes)
        return renderFailure (where + "writing " + temporary.getFullPathName().quoted() + " failed (disk full?)");

    const auto cannotMove = [&] (const std::error_code& error)
    { return renderFailure (where + "cannot move the finished file into place (" + describe (error) + ")"); };

    std::error_code error;
    if (replaceExisting)
    {
        // Rename puts the new file in the place of an existing OUT in one step, so the old one
        // need not be deleted first.
        std::filesystem::rename (pathOf (temporary), pathOf (target), error);
        if (error)
            return cannotMove (error);
    }
    else
    {
        // A link fails if OUT has appeared meanwhile, where a rename would
        // replace it.
        std::filesystem::create_hard_link (pathOf (temporary), pathOf (target), error);
        if (error == std::errc::file_exists)
            return renderFailure (where + "exists (--force replaces it)");
        if (error)
        {
            // A file system without hard links.
            if (target.exists())
                return renderFailure (where + "exists (--force replaces it)");
            // Clears the link error, which has been dealt with, before the variable is used for
            // the rename.
            error.clear();
            std::filesystem::rename (pathOf (temporary), pathOf (target), error);
            if (error)
                return cannotMove (error);
        }
        else
        {
            // OUT and the temporary name now refer to the same file, so removing one name leaves
            // the data. An error here does not fail the render, because OUT is already complete.
            std::filesystem::remove (pathOf (temporary), error);
        }
    }

    // Set only once OUT is in place; the returns above leave it false, and the destructor then
    // deletes the temporary file.
    committed = true;
    return std::nullopt;
}
} // namespace Render
