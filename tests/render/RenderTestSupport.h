/*
 * Supplies the render tests with signals, audio file access, measurements and two ways to process
 * the same input. runRenderer starts the program and collects its exit code and text, while
 * processDirectly sends a buffer through a processor inside the test; maxDifference then compares
 * the results. The generated signals, amplitudeAt and processDirectly all work at the one
 * sampleRate constant, so they fit together only for 48 kHz audio.
 */
#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable; runRenderer copies the child's
// environment from it.
extern char** environ;

// Fixtures written by the tests, the program run as a user runs it, and the
// processor driven directly as the yardstick.
namespace renderTest
{
constexpr double sampleRate = 48000.0;

// A folder of its own for each test, removed afterwards. Named by a fresh
// UUID: ctest runs the tests as processes side by side, and a name picked as
// "not there yet" can be picked by two of them at once.
struct Scratch
{
    Scratch() :
        folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorvel-render-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    // Also runs when a failed ASSERT returns early from a test, so the folder goes away then too.
    ~Scratch() { folder.deleteRecursively(); }

    juce::File operator() (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // Names in the folder, to check that nothing was left behind.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            result.add (f.getFileName());
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            result.addIfNotAlreadyThere (f.getFileName());
        result.sort (false);
        return result;
    }

    juce::File folder;
};

// What readAudio found in a file. After a failed read it keeps these defaults, with an empty
// buffer and a rate of 0.
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

enum class Container
{
    wav,
    aiff
};

// Writes the buffer with its own channel count. A 32-bit WAV holds floats, so samples come back
// unchanged; 16 and 24 bits round them to integers.
inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bits = 32, double rate = sampleRate,
                        Container container = Container::wav)
{
    // A FileOutputStream on an existing file writes on from its end, so an old file has to go
    // first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (container == Container::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
    jassert (writer != nullptr);
    // The writer now owns the stream and will delete it, so the unique_ptr must let go or it would
    // be deleted twice. The writer's destructor completes the file when the function returns.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Reads a whole file into floats, whatever its sample format. An unreadable file gives an empty
// buffer, which maxDifference reports as infinity against real audio, so the comparison fails
// without a crash.
inline Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    if (reader == nullptr)
        return audio;
    audio.rate = reader->sampleRate;
    audio.bits = static_cast<int> (reader->bitsPerSample);
    audio.isFloat = reader->usesFloatingPointData;
    audio.buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, true);
    return audio;
}

// Uniform noise at half scale.
inline juce::AudioBuffer<float> noise (int frames, int channels, int seed)
{
    // A fixed seed gives the same samples in each run. Channels are filled one after the other
    // from one generator, so they differ from each other.
    juce::AudioBuffer<float> b (channels, frames);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// An exponential sine sweep from 20 Hz to 20 kHz at -6 dBFS, both channels alike.
inline juce::AudioBuffer<float> sweep (int frames, int channels)
{
    juce::AudioBuffer<float> b (channels, frames);
    // k is ln (1000), about 6.91. The frequency at time t is f0 * exp (t / duration * k): 20 Hz at
    // the start, about 632 Hz halfway and 20 kHz at the end. The phase below is the integral of
    // that, which keeps the sweep free of jumps.
    const double f0 = 20.0, f1 = 20000.0, duration = frames / sampleRate, k = std::log (f1 / f0);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        const double phase = 2.0 * juce::MathConstants<double>::pi * f0 * duration / k * (std::exp (t / duration * k) - 1.0);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, static_cast<float> (0.5 * std::sin (phase)));
    }
    return b;
}

// The default amplitude of 0.25 leaves room for a boost: +6 dB brings it to about 0.5.
inline juce::AudioBuffer<float> sine (int frames, int channels, double frequency, double amplitude = 0.25)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i,
                         static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));
    return b;
}

// The amplitude of one frequency in [from, to) of a channel, by correlation
// with a sine and a cosine over whole periods.
inline double amplitudeAt (const juce::AudioBuffer<float>& b, int channel, double frequency, int from, int to)
{
    const int period = juce::roundToInt (sampleRate / frequency);
    // Cuts the window to whole periods, or the partial one would leak into the sums. At 1 kHz a
    // period is 48 frames, so 5000 frames become 104 * 48 = 4992. The window must hold at least
    // one period, since its length is the divisor below.
    to = from + (to - from) / period * period;
    double s = 0.0, c = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate;
        s += b.getSample (channel, i) * std::sin (w);
        c += b.getSample (channel, i) * std::cos (w);
    }
    // Over whole periods a sine of amplitude A sums to A * N / 2, hence the factor 2 / N. For 0.25
    // over 48 frames s is 6 and c is 0, giving 2 * 6 / 48 = 0.25. Taking both sums makes the
    // result independent of the phase.
    return 2.0 * std::sqrt (s * s + c * c) / (to - from);
}

// A parameter id and its value in the parameter's own units, such as Hz or dB, the index of a
// choice, or 1 for on. The id is not copied, so it must outlive the setting.
struct Setting
{
    const char* id;
    float plain;
};

// The processor driven directly: settings, a prepared processor, the input
// and as many samples of silence as its latency in blocks, the first
// latency samples dropped.
inline juce::AudioBuffer<float> processDirectly (const std::vector<Setting>& settings, const juce::AudioBuffer<float>& input,
                                                 const juce::AudioBuffer<float>* sideChain = nullptr, int blockSize = 512)
{
    // A new processor for each call, so no setting or filter state carries over. Each id must
    // exist, as the parameter is used without a check.
    QuorvelEQAudioProcessor p;
    for (const auto& s : settings)
    {
        auto* parameter = p.parameters.getParameter (s.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.plain));
    }
    const int scChannels = sideChain != nullptr ? sideChain->getNumChannels() : 0;
    auto layout = p.getBusesLayout();
    layout.getChannelSet (true, 1) = scChannels == 0   ? juce::AudioChannelSet::disabled()
                                     : scChannels == 1 ? juce::AudioChannelSet::mono()
                                                       : juce::AudioChannelSet::stereo();
    p.setBusesLayout (layout);
    // Settings and bus layout are in place before this call, and the latency is read after it, so
    // that it belongs to the chosen mode.
    p.prepareToPlay (sampleRate, blockSize);
    const int latency = p.getLatencySamples();

    const int frames = input.getNumSamples();
    // Channels 0 and 1 are the main input and the side chain follows from 2. The extra frames push
    // the delayed end out: 12000 frames at a latency of 2560 need 14560.
    juce::AudioBuffer<float> work (2 + scChannels, frames + latency);
    work.clear();
    // A mono input fills both channels, because the source index stops at the last one there is.
    for (int ch = 0; ch < 2; ++ch)
        work.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), 0, frames);
    // A side chain shorter than the input leaves the zeros from clear() behind it, and a longer
    // one is cut.
    for (int ch = 0; ch < scChannels; ++ch)
        work.copyFrom (2 + ch, 0, *sideChain, ch, 0, juce::jmin (frames, sideChain->getNumSamples()));

    juce::MidiBuffer midi;
    for (int start = 0; start < work.getNumSamples(); start += blockSize)
    {
        // Refers to the samples in work without copying them, so the processor writes its output
        // in place. The last block may be shorter: 14560 frames are 28 blocks of 512 and one of
        // 224.
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), work.getNumChannels(), start,
                                        juce::jmin (blockSize, work.getNumSamples() - start));
        p.processBlock (block, midi);
    }

    juce::AudioBuffer<float> out (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        out.copyFrom (ch, 0, work, ch, latency, frames);
    return out;
}

// The largest absolute difference between two buffers' common channels;
// infinity if their sizes differ.
inline double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Infinity makes a check against 0.0 fail on a wrong shape and keeps the loops below inside
    // both buffers.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (static_cast<double> (a.getSample (ch, i)) - b.getSample (ch, i)));
    return worst;
}

// exitCode stays -1 if the program could not be started. If a signal ended it, the code is 128
// plus the signal's number, as in a shell: 11 gives 139.
struct ProgramRun
{
    int exitCode = -1;
    juce::String out, err;
};

// Runs quorvel-render with DISPLAY and WAYLAND_DISPLAY removed from its
// environment; stdout and stderr each to a file, or stderr to stderrFd.
inline ProgramRun runRenderer (const juce::StringArray& arguments, int stderrFd = -1)
{
    const auto outFile = juce::File::createTempFile (".out"), errFile = juce::File::createTempFile (".err");

    // The arguments reach the program without a shell, so a value with a space, such as
    // "processingMode=Zero Latency", stays one argument.
    std::vector<std::string> argStrings { QUORVEL_RENDER_PROGRAM };
    for (const auto& a : arguments)
        argStrings.push_back (a.toStdString());
    // These pointers lead into argStrings, so they are taken only once it is complete; a later
    // push_back could move the strings. The list ends with a null pointer, as posix_spawn
    // requires.
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<char*> envp;
    // The compared lengths include the "=", so only these two exact names are dropped and a
    // variable that merely starts with DISPLAY is kept.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0 && std::strncmp (*e, "WAYLAND_DISPLAY=", 16) != 0)
            envp.push_back (*e);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input is empty, so the program cannot wait for the test's own terminal.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With a descriptor given, errFile is never written and err comes back empty; the caller reads
    // the text from its own end.
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, stderrFd, 2);
    else
        posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        // Waits for the program to end, so both files are complete when they are loaded below.
        waitpid (pid, &status, 0);
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    posix_spawn_file_actions_destroy (&actions);
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}
} // namespace renderTest
