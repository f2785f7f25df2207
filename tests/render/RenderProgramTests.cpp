/*
 * Runs the renderer as a separate process on audio written for each test, then checks its exit
 * code, its output files and its printed text. Where samples are compared exactly, the yardstick
 * is processDirectly, which drives the processor inside the test with the same settings. A
 * rendering test makes a Scratch folder, writes its input there, calls runRenderer and reads the
 * result back. Input that was rounded to integers on writing is read back before it goes to
 * processDirectly, so that both sides start from the same samples.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <pty.h>

using namespace renderTest;

namespace
{
// Builds a command line: the given arguments come first, then two more for each setting, "--set"
// and its id=value pair. The list is taken by value, so the caller's stays as it was, and one
// settings vector can serve both the program and processDirectly.
juce::StringArray withSettings (juce::StringArray arguments, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
        arguments.addArray ({ "--set", juce::String (s.id) + "=" + juce::String (s.plain) });
    return arguments;
}

// The band's type is not set, so it keeps its default, which the listing test below shows to be
// Bell. At its own centre such a band reads its full gain, here 6 dB.
const std::vector<Setting> bellAt1k { { "b0_enabled", 1 }, { "b0_freq", 1000 }, { "b0_gain", 6 } };

// Compares channel 0 of the two buffers at 1 kHz as 20 log10 of the amplitude ratio: 0.5 out for
// 0.25 in gives 6.02 dB. Both must hold the tone, and the output must be at least as long as the
// input, whose length ends both windows.
double gainDbAt1k (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
{
    // Starts at 0.25 * 48000 = frame 12000, which keeps the filter's onset out of the measurement.
    const int from = static_cast<int> (0.25 * sampleRate), to = in.getNumSamples();
    return 20.0 * std::log10 (amplitudeAt (out, 0, 1000.0, from, to) / amplitudeAt (in, 0, 1000.0, from, to));
}
} // namespace

TEST (RenderProgram, OutputIsTheProcessorsOwnAndABellReadsItsGain)
{
    Scratch scratch;
    auto input = noise (30000, 2, 7);
    // The sweep goes to the left channel alone, so the channels differ and a swap would show. The
    // sum peaks at no more than 0.5 + 0.5 * 0.5 = 0.75.
    input.addFrom (0, 0, sweep (30000, 1), 0, 0, 30000, 0.5f);
    writeAudio (scratch ("in.wav"), input);

    const std::vector<Setting> settings { { "b0_enabled", 1 },  { "b0_gain", 6 },     { "b5_enabled", 1 },   { "b5_type", 1 },
                                          { "b5_freq", 120 },   { "b5_gain", -4.5f }, { "b9_enabled", 1 },   { "b9_type", 4 },
                                          { "b9_freq", 12000 }, { "b9_slope", 7 },    { "outputPan", 0.3f }, { "autoGain", 1 } };
    const auto run = runRenderer (withSettings ({ scratch.path ("in.wav"), scratch.path ("out.wav") }, settings));
    // Fatal, since the checks after it need the output file; the program's stderr becomes the
    // failure message.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto out = readAudio (scratch ("out.wav"));
    EXPECT_TRUE (out.isFloat);
    EXPECT_EQ (out.rate, sampleRate);
    // A difference of exactly zero can be asked for because both files hold 32-bit floats, so no
    // sample is rounded on its way in or out.
    EXPECT_EQ (maxDifference (out.buffer, processDirectly (settings, input)), 0.0);

    // +6 dB at the centre of a 1 kHz Bell, measured on a sine.
    const auto tone = sine (48000, 2, 1000.0);
    // A 24-bit input leads to a 24-bit integer output. Both are rounded, so the gain is checked
    // within 0.02 dB instead of by equality.
    writeAudio (scratch ("tone.wav"), tone, 24);
    ASSERT_EQ (runRenderer (withSettings ({ scratch.path ("tone.wav"), scratch.path ("tone-out.wav") }, bellAt1k)).exitCode, 0);
    const auto toneOut = readAudio (scratch ("tone-out.wav"));
    EXPECT_EQ (toneOut.bits, 24);
    EXPECT_FALSE (toneOut.isFloat);
    EXPECT_NEAR (gainDbAt1k (tone, toneOut.buffer), 6.0, 0.02);
}

// Two impulses show where the output lies in time: by default each peak must stay at its input
// frame, and with --keep-latency it must move back by the latency. The file has as many frames as
// the input in both cases.
TEST (RenderProgram, LinearPhaseIsAlignedFullLengthWithItsTail)
{
    Scratch scratch;
    // The late impulse sits at 11900. Delayed by 2560 frames it comes out at 14460, past the end
    // at 12000, so it survives only if the program keeps processing after the input ends and drops
    // the first 2560 frames of output.
    const int frames = 12000, early = 1000, late = frames - 100; // the late one lies within the latency of the end
    juce::AudioBuffer<float> input (2, frames);
    input.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        input.setSample (ch, early, 0.5f);
        input.setSample (ch, late, 0.5f);
    }
    writeAudio (scratch ("in.wav"), input);

    auto settings = bellAt1k;
    // Choice 2 is Linear Phase, the mode that brings the latency measured here.
    settings.push_back ({ "processingMode", 2 });
    // Finds the frame with the largest magnitude in channel 0, from 200 frames before the centre
    // up to 200 after it; on a tie the earliest wins. The lower end is not clamped, so the centre
    // must be at least 200.
    const auto peakNear = [] (const juce::AudioBuffer<float>& b, int centre)
    {
        int best = centre - 200;
        // Near the end the window is cut to the buffer: around 11900 it covers 11700 to 11999.
        for (int i = centre - 200; i < juce::jmin (b.getNumSamples(), centre + 200); ++i)
            if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, best)))
                best = i;
        return best;
    };

    const auto run = runRenderer (withSettings ({ scratch.path ("in.wav"), scratch.path ("out.wav") }, settings));
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("latency 2560 samples compensated")) << run.out;
    const auto out = readAudio (scratch ("out.wav")).buffer;
    ASSERT_EQ (out.getNumSamples(), frames);
    EXPECT_NEAR (peakNear (out, early), early, 1);
    EXPECT_NEAR (peakNear (out, late), late, 1);
    // The boost raises the impulse at its centre, so a peak above the 0.5 that went in shows that
    // the late impulse was filtered and not merely copied.
    EXPECT_GT (std::abs (out.getSample (0, peakNear (out, late))), 0.5f);
    EXPECT_EQ (maxDifference (out, processDirectly (settings, input)), 0.0);

    // Kept, the latency delays everything and the tail is cut off.
    ASSERT_EQ (runRenderer (withSettings ({ scratch.path ("in.wav"), scratch.path ("kept.wav"), "--keep-latency" }, settings)).exitCode, 0);
    const auto kept = readAudio (scratch ("kept.wav")).buffer;
    ASSERT_EQ (kept.getNumSamples(), frames);
    // The early impulse lands at 1000 + 2560 = 3560. The late one would land at 14460, outside the
    // file.
    EXPECT_NEAR (peakNear (kept, early + 2560), early + 2560, 1);
    // A compensated render has its peak at this frame; with the latency kept the output is still
    // silent here.
    EXPECT_EQ (kept.getSample (0, early), 0.0f);
}

// Compares whole files, so the headers must agree as well as the samples. The input's 40000 frames
// are no multiple of 512 or 4096 (40000 = 78 * 512 + 64), so these sizes do not divide it evenly.
TEST (RenderProgram, BlockSizeChangesNoByte)
{
    Scratch scratch;
    auto input = noise (40000, 2, 3);
    input.addFrom (1, 0, sweep (40000, 1), 0, 0, 40000);
    writeAudio (scratch ("in.wav"), input, 24);

    // Dynamics and saturation in Zero Latency; the FIR engine in Linear
    // Phase. Auto gain is left out: its target moves once per block, so its
    // output follows the block size.
    const std::vector<std::vector<Setting>> settingSets {
        { { "b0_enabled", 1 },
          { "b0_dynmode", 2 },
          { "b0_dynrange", -9 },
          { "b0_dynthresh", -30 },
          { "b0_freq", 300 },
          { "b3_enabled", 1 },
          { "b3_gain", 5 },
          { "b3_sat", 1 },
          { "b3_satdrive", 12 },
          { "b3_satmix", 50 } },
        { { "processingMode", 2 }, { "b2_enabled", 1 }, { "b2_type", 2 }, { "b2_freq", 80 }, { "b7_enabled", 1 }, { "b7_gain", -8 } },
    };
    for (size_t s = 0; s < settingSets.size(); ++s)
    {
        juce::MemoryBlock reference;
        for (const char* block : { "512", "64", "4096", "1" })
        {
            // A name for each pair of setting set and block size, so no run meets an earlier
            // output and --force is not needed.
            const auto name = "out-" + juce::String (static_cast<int> (s)) + "-" + block + ".wav";
            const auto run = runRenderer (
                withSettings ({ scratch.path ("in.wav"), scratch.path (name), "--block", block }, settingSets[s]));
            ASSERT_EQ (run.exitCode, 0) << run.err;
            juce::MemoryBlock bytes;
            ASSERT_TRUE (scratch (name).loadFileAsData (bytes));
            // The run at 512 comes first and becomes the reference for the other sizes. It is
            // emptied for each setting set, since the sets are not expected to match each other.
            if (reference.isEmpty())
                reference = bytes;
            else
                EXPECT_TRUE (bytes == reference) << "settings " << s << ", block " << block;
        }
    }
}

// Checks which bank a state file yields, with and without --ab, and that --set wins over the
// state. The expected result comes from a fresh processor given the bank's values as plain
// settings, so a parameter missing from these lists must be at its default in the file's bank.
TEST (RenderProgram, StateFileBanksAndSettingsOverIt)
{
    // Saved by the program with bank B active; bank A differs in bands 1 and 3.
    const auto stateFile = juce::String (QUORVEL_TEST_DATA_DIR "/state-0.2.0-bank-b.bin");
    // Values that both banks share. Ids count bands from 0, so b2 is band 3.
    const std::vector<Setting> common { { "b2_type", 3 },   { "b2_freq", 4000 },  { "b2_gain", 4.5f },
                                        { "b2_q", 0.707f }, { "outputGain", -3 }, { "processingMode", 2 } };
    auto bankB = common, bankA = common;
    bankB.insert (bankB.end(), { { "b0_enabled", 1 }, { "b0_freq", 250 }, { "b0_gain", -6 } });
    bankA.insert (bankA.end(), { { "b2_enabled", 1 } });
    // processDirectly applies settings in order, so the entries added here override the earlier
    // ones: b2_gain goes from 4.5 to -2 and processingMode from 2 to 0.
    auto bankAEdited = bankA;
    bankAEdited.insert (bankAEdited.end(), { { "b2_gain", -2 }, { "processingMode", 0 } });

    Scratch scratch;
    const auto input = noise (20000, 2, 11);
    writeAudio (scratch ("in.wav"), input);

    // Holds the expected settings by reference, so the vectors above must outlive the cases.
    struct Case
    {
        juce::StringArray extra;
        const std::vector<Setting>& expected;
    };
    // The first case shows that bank B, active when the state was saved, is the default. The last
    // puts a --set before --state and one after it: both must still apply on top of the state, and
    // a choice may be given by its name.
    const Case cases[] {
        { { "--state", stateFile }, bankB },
        { { "--state", stateFile, "--ab", "b" }, bankB },
        { { "--state", stateFile, "--ab", "a" }, bankA },
        { { "--set", "b2_gain=-2", "--ab", "a", "--state", stateFile, "--set", "processingMode=Zero Latency" }, bankAEdited },
    };
    for (const auto& c : cases)
    {
        // Each case writes the same out.wav, hence --force.
        juce::StringArray arguments { scratch.path ("in.wav"), scratch.path ("out.wav"), "--force" };
        arguments.addArray (c.extra);
        const auto run = runRenderer (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (maxDifference (readAudio (scratch ("out.wav")).buffer, processDirectly (c.expected, input)), 0.0)
            << c.extra.joinIntoString (" ");
    }

    // A state the standalone program saves now, with bank B made from A.
    QuorvelEQAudioProcessor saving;
    // setValueNotifyingHost takes a value from 0 to 1, so the plain value is converted by the
    // parameter's own range first.
    for (const auto& s : bellAt1k)
        saving.parameters.getParameter (s.id)->setValueNotifyingHost (saving.parameters.getParameter (s.id)->convertTo0to1 (s.plain));
    // The order matters: the bell is set up before the switch and only its gain is changed after
    // it. Bank A thus keeps +6 dB while bank B, active when the state is taken, has -6 dB.
    saving.setABSlot (1);
    saving.parameters.getParameter ("b0_gain")->setValueNotifyingHost (saving.parameters.getParameter ("b0_gain")->convertTo0to1 (-6.0f));
    juce::MemoryBlock state;
    saving.getStateInformation (state);
    ASSERT_TRUE (scratch ("saved.state").replaceWithData (state.getData(), state.getSize()));

    const auto tone = sine (48000, 2, 1000.0);
    writeAudio (scratch ("tone.wav"), tone);
    // Options with the gain each must give at 1 kHz. In the last, --set replaces the -6 dB of the
    // active bank B by 3 dB.
    const std::pair<juce::StringArray, double> gains[] {
        { { "--state", scratch.path ("saved.state") }, -6.0 },
        { { "--state", scratch.path ("saved.state"), "--ab", "a" }, 6.0 },
        { { "--state", scratch.path ("saved.state"), "--set", "b0_gain=3" }, 3.0 },
    };
    for (const auto& [extra, dB] : gains)
    {
        juce::StringArray arguments { scratch.path ("tone.wav"), scratch.path ("tone-out.wav"), "--force" };
        arguments.addArray (extra);
        ASSERT_EQ (runRenderer (arguments).exitCode, 0);
        EXPECT_NEAR (gainDbAt1k (tone, readAudio (scratch ("tone-out.wav")).buffer), dB, 0.02) << extra.joinIntoString (" ");
    }
}

// Covers the shape of the output file: by default it takes its channel count, bit depth and rate
// from the input, and --channels and --bits override the first two.
TEST (RenderProgram, ChannelsAndSampleFormats)
{
    Scratch scratch;
    const auto mono = noise (20000, 1, 5);
    writeAudio (scratch ("mono16.wav"), mono, 16);
    const auto monoIn = readAudio (scratch ("mono16.wav")).buffer; // as the renderer reads it
    // A mono input is copied to both channels here and the result has two, of which channel 0
    // stands for the mono output.
    const auto direct = processDirectly (bellAt1k, monoIn);

    // Mono in, mono out at the input's 16 bits: the processor's output
    // rounded to the nearest 16-bit step.
    ASSERT_EQ (runRenderer (withSettings ({ scratch.path ("mono16.wav"), scratch.path ("mono-out.wav") }, bellAt1k)).exitCode, 0);
    const auto monoOut = readAudio (scratch ("mono-out.wav"));
    ASSERT_EQ (monoOut.buffer.getNumChannels(), 1);
    EXPECT_EQ (monoOut.bits, 16);
    juce::AudioBuffer<float> expected (1, direct.getNumSamples());
    // One 16-bit step is 1/32768. A sample of 0.25001 is 8192.33 steps, rounds to 8192 and becomes
    // 0.25. Nothing is clamped, so the comparison needs output that stays below full scale.
    for (int i = 0; i < direct.getNumSamples(); ++i)
        expected.setSample (0, i, static_cast<float> (std::nearbyint (direct.getSample (0, i) * 32768.0) / 32768.0));
    EXPECT_EQ (maxDifference (monoOut.buffer, expected), 0.0);

    // --channels 2 writes both channels; --bits 32f the floats themselves.
    ASSERT_EQ (runRenderer (withSettings ({ scratch.path ("mono16.wav"), scratch.path ("stereo.wav"), "--channels", "2", "--bits", "32f" },
                                          bellAt1k))
                   .exitCode,
               0);
    EXPECT_EQ (maxDifference (readAudio (scratch ("stereo.wav")).buffer, direct), 0.0);

    // AIFF in, as WAV in: the same samples.
    const auto stereo = noise (20000, 2, 9);
    // The same noise at the same depth in both containers, so both files hold the same 24-bit
    // integers and the two renders can be compared exactly.
    writeAudio (scratch ("in.aiff"), stereo, 24, sampleRate, Container::aiff);
    writeAudio (scratch ("in.wav"), stereo, 24);
    ASSERT_EQ (runRenderer (withSettings ({ scratch.path ("in.aiff"), scratch.path ("from-aiff.wav") }, bellAt1k)).exitCode, 0);
    ASSERT_EQ (runRenderer (withSettings ({ scratch.path ("in.wav"), scratch.path ("from-wav.wav") }, bellAt1k)).exitCode, 0);
    const auto fromAiff = readAudio (scratch ("from-aiff.wav"));
    EXPECT_EQ (fromAiff.bits, 24);
    EXPECT_EQ (maxDifference (fromAiff.buffer, readAudio (scratch ("from-wav.wav")).buffer), 0.0);

    // --channels 1 folds a stereo result to the mean of its channels; a
    // band on the left channel only makes the two differ.
    const std::vector<Setting> leftOnly { { "b0_enabled", 1 }, { "b0_gain", 12 }, { "b0_placement", 1 } };
    ASSERT_EQ (
        runRenderer (withSettings ({ scratch.path ("in.wav"), scratch.path ("folded.wav"), "--channels", "1", "--bits", "32f" }, leftOnly))
            .exitCode,
        0);
    // Reads the 24-bit file back instead of using the float buffer, because the program sees the
    // rounded samples.
    const auto stereoDirect = processDirectly (leftOnly, readAudio (scratch ("in.wav")).buffer);
    juce::AudioBuffer<float> mean (1, stereoDirect.getNumSamples());
    // The mean is taken in double and rounded to float once: 0.5 and 0.25 give 0.375. Adding in
    // float could round a step earlier and break the exact match.
    for (int i = 0; i < mean.getNumSamples(); ++i)
        mean.setSample (0, i,
                        static_cast<float> ((static_cast<double> (stereoDirect.getSample (0, i)) + stereoDirect.getSample (1, i)) * 0.5));
    EXPECT_EQ (maxDifference (readAudio (scratch ("folded.wav")).buffer, mean), 0.0);

    // Another sample rate is rendered at that rate.
    writeAudio (scratch ("in96.wav"), stereo, 32, 96000.0);
    ASSERT_EQ (runRenderer ({ scratch.path ("in96.wav"), scratch.path ("out96.wav") }).exitCode, 0);
    // Only the rate is checked, since processDirectly prepares its processor at 48 kHz and cannot
    // serve as the yardstick for 96 kHz.
    EXPECT_EQ (readAudio (scratch ("out96.wav")).rate, 96000.0);
}

// The side chain lasts half as long as the input, so one render shows both states: ducking while
// it plays and no ducking after it ends.
TEST (RenderProgram, SideChainFeedsTheDetectorsAndIsPaddedWithSilence)
{
    Scratch scratch;
    const int frames = 24000;
    // 20 log10 (0.001) is -60 dB, 20 dB below the -40 dB threshold set next.
    const double level = 0.001; // -60 dBFS, under the threshold: only the side chain can duck it
    const auto input = sine (frames, 2, 1000.0, level);
    // The band's frequency is left at its default of 1000 Hz, where the test tone lies.
    const std::vector<Setting> settings { { "b0_enabled", 1 },  { "b0_dynmode", 2 },   { "b0_dynrange", -12 }, { "b0_dynthresh", -40 },
                                          { "b0_dynextsc", 1 }, { "b0_dynattack", 1 }, { "b0_dynrelease", 1 } };
    writeAudio (scratch ("in.wav"), input);

    // A mono and a stereo side chain use different bus layouts, so both are tried.
    for (int channels : { 1, 2 })
    {
        const auto sideChain = noise (frames / 2, channels, 4); // half as long as the input
        writeAudio (scratch ("sc.wav"), sideChain);
        const auto run = runRenderer (withSettings (
            { scratch.path ("in.wav"), scratch.path ("out.wav"), "--force", "--sidechain", scratch.path ("sc.wav") }, settings));
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto out = readAudio (scratch ("out.wav")).buffer;
        EXPECT_EQ (maxDifference (out, processDirectly (settings, input, &sideChain)), 0.0) << channels;

        // Ducked while the side chain is loud, back to the input once it has ended.
        const double ducked = amplitudeAt (out, 0, 1000.0, 6000, 11000), free = amplitudeAt (out, 0, 1000.0, 19000, 24000);
        // The side chain ends at frame 12000. The first window, 6000 to 11000, lies inside it; the
        // second starts at 19000, 7000 frames after its end, which leaves the band time to
        // recover. Of the 12 dB range, 3 dB of ducking is enough to pass.
        EXPECT_LT (20.0 * std::log10 (ducked / level), -3.0) << channels;
        EXPECT_NEAR (20.0 * std::log10 (free / level), 0.0, 0.5) << channels;
    }
}

// Checks what is printed in three situations: stderr to a file, --quiet, and stderr to a
// pseudo-terminal. The summary goes to stdout and the progress bar to stderr.
TEST (RenderProgram, ReportsOnATerminalOnly)
{
    Scratch scratch;
    writeAudio (scratch ("in.wav"), noise (48000, 2, 2));
    const juce::StringArray arguments { scratch.path ("in.wav"), scratch.path ("out.wav"), "--force" };

    // Not a terminal: no bar, one summary line.
    const auto plain = runRenderer (arguments);
    ASSERT_EQ (plain.exitCode, 0);
    EXPECT_TRUE (plain.err.isEmpty()) << plain.err;
    // 48000 frames are 1.000 s. Noise between -0.5 and 0.5 peaks near -6.02 dBFS, and its RMS of
    // 0.5 / sqrt (3) = 0.289 is about -10.8 dBFS. With no settings given, the output must show the
    // same levels.
    EXPECT_TRUE (
        plain.out.matchesWildcard ("rendered 1.000 s in * s (*x real time); in peak -6.* dBFS, RMS -1*.* dBFS; out peak -6.* dBFS, RMS "
                                   "-1*.* dBFS; latency 0 samples compensated\n",
                                   false))
        << plain.out;

    auto quiet = arguments;
    quiet.add ("--quiet");
    const auto silent = runRenderer (quiet);
    EXPECT_EQ (silent.exitCode, 0);
    EXPECT_TRUE (silent.out.isEmpty() && silent.err.isEmpty());

    // A terminal: the bar, redrawn over itself and removed at the end.
    int master = -1, slave = -1;
    // The program gets the slave end as its stderr, and the test reads what a terminal would
    // receive from the master end.
    ASSERT_EQ (openpty (&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto onTerminal = runRenderer (arguments, slave);
    // Our copy of the slave must be closed before reading: while one is open, read would wait for
    // more instead of ending the loop.
    close (slave);
    juce::String shown;
    char bytes[4096];
    // Ends when read returns 0 or an error, as it does once the buffered text is used up and no
    // slave is open. The program has already exited by now, so all it wrote has to fit in the
    // terminal's buffer.
    for (ssize_t n; (n = read (master, bytes, sizeof (bytes))) > 0;)
        shown += juce::String::fromUTF8 (bytes, static_cast<int> (n));
    close (master);
    EXPECT_EQ (onTerminal.exitCode, 0);
    EXPECT_TRUE (shown.contains ("\r[")) << shown;
    EXPECT_TRUE (shown.contains ("%")) << shown;
    // A carriage return followed by the code that erases to the end of the line, so the bar leaves
    // nothing behind.
    EXPECT_TRUE (shown.endsWith ("\r\033[K")) << shown;
    EXPECT_TRUE (onTerminal.out.startsWith ("rendered 1.000 s"));

    quiet.removeString ("--force");
    quiet.add ("--force");
    int master2 = -1, slave2 = -1;
    ASSERT_EQ (openpty (&master2, &slave2, nullptr, nullptr, nullptr), 0);
    runRenderer (quiet, slave2);
    close (slave2);
    // With --quiet there is nothing to read even on a terminal, so the first read already finds no
    // bytes.
    EXPECT_LE (read (master2, bytes, sizeof (bytes)), 0);
    close (master2);
}

// Checks the table and the JSON form of the list at a few known positions. The order of the
// parameters is part of what is tested, so adding or moving one shifts the indices and the count
// used here.
TEST (RenderProgram, ListsEveryParameter)
{
    const auto table = runRenderer ({ "--list" });
    ASSERT_EQ (table.exitCode, 0);
    juce::StringArray lines;
    lines.addLines (table.out.trimEnd());
    // One header line and 568 parameters, so parameter n stands at lines[n + 1]: b0_type, number
    // 17, is lines[18].
    ASSERT_EQ (lines.size(), 1 + 568);
    EXPECT_TRUE (lines[1].matchesWildcard ("bypass *Bypass *bool *0 (Off) *0 (Off), 1 (On)", false)) << lines[1];
    EXPECT_TRUE (lines[18].matchesWildcard ("b0_type *Band 1 Type *choice *0 (Bell) *0 Bell, 1 Low Shelf, *9 All Pass", false))
        << lines[18];
    EXPECT_TRUE (lines[19].matchesWildcard ("b0_freq *Band 1 Freq *float *1000 *Hz *20 to 20000, step 0.01", false)) << lines[18];

    const auto json = runRenderer ({ "--list", "--json" });
    ASSERT_EQ (json.exitCode, 0);
    const auto parsed = juce::JSON::parse (json.out);
    // The JSON array has no header, so here the index is the parameter's own number.
    ASSERT_EQ (parsed.size(), 568);
    const auto& q = parsed[20];
    EXPECT_EQ (q["id"].toString(), "b0_q");
    // Compared as doubles, so the text must say 0.05; the nearest float written out in full would
    // read back as 0.0500000007.
    EXPECT_EQ (static_cast<double> (q["min"]), 0.05);
    EXPECT_EQ (static_cast<double> (q["step"]), 0.001);
    EXPECT_EQ (q["unit"].toString(), "");
    EXPECT_EQ (parsed[567]["choices"].size(), 3);
    EXPECT_EQ (static_cast<double> (parsed[11]["default"]), 4.5);
}
