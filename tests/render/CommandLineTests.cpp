/*
 * Feeds argument lists to parseCommandLine and checks both outcomes of the variant it returns:
 * filled RenderOptions, or a failure with an exit code and a message. failureOf gives null for a
 * successful parse, so the tests ask it first where they need to tell the two apart. The error
 * cases compare the start of the message, which leaves room for further text after it.
 */
#include "render/CommandLine.h"

#include <gtest/gtest.h>

using namespace Render;

namespace
{
// Splits at spaces with no quote characters, so an argument in these tests cannot contain a space.
// An empty text gives an empty list, which the first error case relies on.
juce::StringArray words (const char* text) { return juce::StringArray::fromTokens (text, " ", ""); }
} // namespace

TEST (RenderCommandLine, ReadsEveryOption)
{
    // Mixes the two spellings of an option, with the value as the next word and after an equals
    // sign. --set=processingMode=Linear is split twice: the first sign ends the option name, the
    // second separates id and value. The upper-case B selects bank 1.
    const auto parsed = parseCommandLine (words ("in.wav out.wav --state s.bin --ab B --set b0_gain=6 --set=processingMode=Linear "
                                                 "--sidechain sc.wav --bits 32f --channels 2 --block=64 --keep-latency --force --quiet"));
    // The streamed message is evaluated only when the assertion fails, so the null pointer of a
    // successful parse is not dereferenced.
    ASSERT_EQ (failureOf (parsed), nullptr) << failureOf (parsed)->message;
    const auto& o = std::get<RenderOptions> (parsed);
    EXPECT_EQ (o.inputPath, "in.wav");
    EXPECT_EQ (o.outputPath, "out.wav");
    EXPECT_EQ (o.statePath, "s.bin");
    EXPECT_EQ (o.bank, 1);
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[1].id, "processingMode");
    EXPECT_EQ (o.settings[1].value, "Linear");
    EXPECT_EQ (o.sideChainPath, "sc.wav");
    EXPECT_EQ (o.bits, OutputBits::float32);
    EXPECT_EQ (o.channels, 2);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_TRUE (o.keepLatency && o.force && o.quiet);

    const auto defaults = std::get<RenderOptions> (parseCommandLine (words ("a.wav b.wav")));
    EXPECT_EQ (defaults.blockSize, 512);
    // Options not given stay empty, which keeps them distinct from a value that was chosen.
    EXPECT_FALSE (defaults.bits.has_value() || defaults.channels.has_value() || defaults.bank.has_value());
}

TEST (RenderCommandLine, UsageErrorsNameTheArgument)
{
    struct Case
    {
        const char* arguments;
        const char* message;
    };
    const Case cases[] {
        { "", "missing IN and OUT" },
        { "in.wav", "missing OUT" },
        { "in.wav out.wav extra.wav", "unexpected argument \"extra.wav\"" },
        { "in.wav out.wav --frobnicate", "unknown option \"--frobnicate\"" },
        { "in.wav out.wav --block", "--block: missing value" },
        { "in.wav out.wav --block 0", "--block \"0\": expected a block size from 1 to 65536" },
        { "in.wav out.wav --block 65537", "--block \"65537\"" },
        { "in.wav out.wav --block 12x", "--block \"12x\"" },
        { "in.wav out.wav --bits 8", "--bits \"8\": expected 16, 24 or 32f" },
        { "in.wav out.wav --channels 3", "--channels \"3\": expected 1 or 2" },
        { "in.wav out.wav --ab c", "--ab \"c\": expected a or b" },
        { "in.wav out.wav --set b0_gain", "--set \"b0_gain\": expected ID=VALUE" },
        { "in.wav out.wav --set =6", "--set \"=6\": expected ID=VALUE" },
        { "in.wav out.wav --force=yes", "--force takes no value" },
        { "in.wav out.wav --json", "--json goes with --list" },
        { "--list in.wav", "--list takes no files" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseCommandLine (words (c.arguments));
        const auto* failure = failureOf (parsed);
        ASSERT_NE (failure, nullptr) << c.arguments;
        EXPECT_EQ (failure->exitCode, exitUsage) << c.arguments;
        EXPECT_TRUE (failure->message.startsWith (c.message)) << c.arguments << " -> " << failure->message;
        // The message has to fit on one line.
        EXPECT_FALSE (failure->message.containsChar ('\n')) << c.arguments;
    }
}
