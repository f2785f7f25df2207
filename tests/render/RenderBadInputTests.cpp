/*
 * Runs the renderer as a separate program on files in a scratch folder and checks what a caller
 * sees: exit code, the error line, and the folder's contents before and after. The first test goes
 * through refusals that come before any output is written; the second makes the write itself fail.
 * Both compare the folder with a list of names taken once the inputs are in place, so that a
 * leftover temporary file shows up as well as a partial output.
 */
#include "RenderTestSupport.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace renderTest;

// Every way a render can be refused: one line naming what and where, the
// exit code, nothing left in the folder, and an existing OUT unchanged.
TEST (RenderProgram, BadInputIsRefusedAndLeavesOutAlone)
{
    Scratch scratch;
    writeAudio (scratch ("in.wav"), noise (4800, 2, 1));
    writeAudio (scratch ("three.wav"), noise (4800, 3, 1));
    writeAudio (scratch ("slow.wav"), noise (4800, 2, 1), 16, 4000.0);
    writeAudio (scratch ("sc44.wav"), noise (4800, 2, 1), 16, 44100.0);
    scratch ("text.wav").replaceWithText ("not audio at all\n");
    scratch ("empty.wav").create();
    scratch ("folder").createDirectory();
    {
        juce::MemoryBlock whole;
        scratch ("in.wav").loadFileAsData (whole);
        // Drops the last 10 bytes, so the header still promises 4800 frames that the data no
        // longer holds.
        scratch ("cut.wav").replaceWithData (whole.getData(), whole.getSize() - 10);
    }

    QuorvelEQAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    scratch ("cut.state").replaceWithData (state.getData(), state.getSize() / 2);
    scratch ("noise.state").replaceWithText ("\x01\x02 no state here");
    // Packs the XML the way JUCE stores a plug-in state, so these files pass as a container and
    // are refused for their content. The text must be well-formed, since the parsed result is
    // dereferenced without a check.
    const auto writeXmlState = [&] (const juce::String& name, const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        scratch (name).replaceWithData (block.getData(), block.getSize());
    };
    writeXmlState ("other.state", "<OTHER_PLUGIN><PARAM id=\"gain\" value=\"1\"/></OTHER_PLUGIN>");
    writeXmlState ("value.state", "<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"loud\"/></QUORVEL_EQ_PARAMS>");

    const auto in = scratch.path ("in.wav"), out = scratch.path ("out.wav");
    struct Case
    {
        juce::StringArray arguments; // OUT is out.wav unless said
        int exitCode;
        juce::String message;
        bool outCanExist = true; // false where OUT's own path is the fault
    };
    // Exit code 2 stands for a mistake in the arguments, including a --set value the parameter
    // refuses; 1 stands for files and folders that cannot be used. The message is looked for
    // anywhere in the line, so a case may give just its telling part.
    const std::vector<Case> cases {
        { { scratch.path ("missing.wav"), out }, 1, "input \"" + scratch.path ("missing.wav") + "\": no such file" },
        { { scratch.path ("folder"), out }, 1, "input \"" + scratch.path ("folder") + "\": is a directory" },
        { { scratch.path ("text.wav"), out }, 1, "input \"" + scratch.path ("text.wav") + "\": not a WAV or AIFF file this program reads" },
        { { scratch.path ("empty.wav"), out }, 1, "input \"" + scratch.path ("empty.wav") + "\": not a WAV or AIFF file" },
        { { scratch.path ("cut.wav"), out }, 1, "input \"" + scratch.path ("cut.wav") + "\": damaged: cut short of the 4800 frames" },
        { { scratch.path ("three.wav"), out }, 1, "has 3 channels; only mono and stereo are rendered" },
        { { scratch.path ("slow.wav"), out }, 1, "sample rate 4000 Hz is outside 8000 to 384000 Hz" },
        { { in, out, "--sidechain", scratch.path ("none.wav") }, 1, "side chain \"" + scratch.path ("none.wav") + "\": no such file" },
        { { in, out, "--sidechain", scratch.path ("sc44.wav") }, 1, "sample rate 44100 Hz differs from the input's 48000 Hz" },
        { { in, out, "--set", "b24_gain=1" }, 2, "--set b24_gain=1: unknown parameter \"b24_gain\"" },
        { { in, out, "--set", "b0_gain=30" }, 2, "--set b0_gain=30: out of range, -24 to 24 dB" },
        { { in, out, "--set", "b0_gain=loud" }, 2, "--set b0_gain=loud: not a number: loud" },
        { { in, out, "--set", "processingMode=7" }, 2, "--set processingMode=7: choice index out of range" },
        { { in, out, "--state", scratch.path ("none.state") }, 1, "state file \"" + scratch.path ("none.state") + "\": no such file" },
        { { in, out, "--state", scratch.path ("noise.state") }, 1, "not a saved QUORVEL EQ state" },
        { { in, out, "--state", scratch.path ("cut.state") }, 1, "not a saved QUORVEL EQ state" },
        { { in, out, "--state", scratch.path ("other.state") }, 1, "holds \"OTHER_PLUGIN\", not a QUORVEL EQ state" },
        { { in, out, "--state", scratch.path ("value.state") }, 1, "damaged: a parameter entry" },
        { { in, out, "--bits", "8" }, 2, "--bits \"8\": expected 16, 24 or 32f" },
        { { in, out, "--frobnicate" }, 2, "unknown option" },
        { { in }, 2, "missing OUT" },
        { { in, scratch.path ("nowhere/out.wav") }, 1, "folder \"" + scratch.path ("nowhere") + "\" does not exist", false },
        { { in, scratch.path ("in.wav/out.wav") }, 1, "does not exist", false },
        { { in, scratch.path ("folder") }, 1, "output \"" + scratch.path ("folder") + "\": is a directory", false },
    };

    // Taken after the setup and before the first run; each case has to leave the folder exactly
    // like this.
    const auto before = scratch.names();
    const juce::String kept ("an earlier render");
    for (const auto& c : cases)
    {
        const auto label = c.arguments.joinIntoString (" ");
        const auto check = [&] (const juce::StringArray& arguments)
        {
            const auto run = runRenderer (arguments);
            EXPECT_EQ (run.exitCode, c.exitCode) << label;
            EXPECT_TRUE (run.err.startsWith ("quorvel-render: ")) << label << ": " << run.err;
            EXPECT_TRUE (run.err.contains (c.message)) << label << ": " << run.err;
            // The first newline must also be the last character, which means one complete line and
            // nothing after it.
            EXPECT_EQ (run.err.indexOfChar ('\n'), run.err.length() - 1) << label << ": " << run.err;
            EXPECT_TRUE (run.out.isEmpty()) << label;
        };

        check (c.arguments);
        EXPECT_EQ (scratch.names(), before) << label; // no OUT, no temporary file

        // Leaves out the case with a single argument, which names no OUT, and those whose OUT is
        // not out.wav.
        if (c.outCanExist && c.arguments.size() > 1)
        {
            scratch ("out.wav").replaceWithText (kept);
            auto forced = c.arguments;
            // Without --force the existing file could itself be the reason for the refusal. With
            // it, the run has to fail for the fault under test and still leave the old contents in
            // place.
            forced.add ("--force");
            check (forced);
            EXPECT_EQ (scratch ("out.wav").loadFileAsString(), kept) << label;
            // Removed again so that the next case starts from the same folder.
            scratch ("out.wav").deleteFile();
            EXPECT_EQ (scratch.names(), before) << label;
        }
    }

    // An existing OUT is kept without --force, and replaced with it.
    scratch ("out.wav").replaceWithText (kept);
    const auto refused = runRenderer ({ in, out });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (refused.err, "quorvel-render: output \"" + out + "\": exists (--force replaces it)\n");
    EXPECT_EQ (scratch ("out.wav").loadFileAsString(), kept);
    EXPECT_EQ (runRenderer ({ in, out, "--force", "--quiet" }).exitCode, 0);
    EXPECT_EQ (readAudio (scratch ("out.wav")).buffer.getNumSamples(), 4800);
    auto after = before;
    after.add ("out.wav");
    // Sorted, case-sensitively, because the added name goes to the end of the list and the
    // comparison depends on order.
    after.sort (false);
    EXPECT_EQ (scratch.names(), after);
}

// A write that fails part-way (here: a file size limit, as a full disk
// would) fails the render and leaves neither a partial OUT nor the
// temporary file, and an existing OUT as it was.
TEST (RenderProgram, AWriteFailingMidwayLeavesNoPartialOut)
{
    Scratch scratch;
    // Large enough to hit the limit: even at 16 bits, 96000 stereo frames take 384000 bytes,
    // nearly six times the 65536 allowed. The file is written before the limit applies.
    writeAudio (scratch ("in.wav"), noise (96000, 2, 1));
    const auto before = scratch.names();

    // Inherited by the program: writes past 64 kB fail with EFBIG instead
    // of raising SIGXFSZ.
    struct FileSizeLimit
    {
        FileSizeLimit()
        {
            getrlimit (RLIMIT_FSIZE, &saved);
            // An ignored signal stays ignored in a program started from here, whereas a handler
            // function would be reset. It is set before the limit is lowered, so this process is
            // covered from the start too.
            previous = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // Only the soft limit changes. The hard limit stays as it was, which lets the
            // destructor raise the soft one again without special rights.
            limited.rlim_cur = 64 * 1024;
            setrlimit (RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit()
        {
            // Undone in reverse order: the limit goes back up before the signal regains its old
            // effect.
            setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previous);
        }
        rlimit saved {};
        void (*previous) (int) = nullptr;
    };

    // The first round has no OUT and the second an old one; --force lets both use the same
    // command.
    for (bool existing : { false, true })
    {
        if (existing)
            scratch ("out.wav").replaceWithText ("an earlier render");
        ProgramRun run;
        {
            // The inner scope ends the limit as soon as the program returns, so the test's later
            // file work is not subject to it.
            FileSizeLimit limit;
            run = runRenderer ({ scratch.path ("in.wav"), scratch.path ("out.wav"), "--force" });
        }
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.startsWith ("quorvel-render: output \"")) << run.err;
        EXPECT_TRUE (run.err.contains ("failed (disk full?)")) << run.err;
        if (existing)
        {
            EXPECT_EQ (scratch ("out.wav").loadFileAsString(), "an earlier render");
            scratch ("out.wav").deleteFile();
        }
        EXPECT_EQ (scratch.names(), before);
    }
}
