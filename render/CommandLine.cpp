/*
 * Turns the argument list into a RenderOptions in one pass from left to right, ending at the first
 * argument that does not fit. Options with a value go through readOptionValue, which checks the
 * text and stores it; plain switches are set in the loop, and the rest is collected as files.
 * Rules that span several arguments, such as how many files there are, wait until the loop is
 * done, so the order of typing does not affect them. An option given twice keeps its last value,
 * except --set, which collects them.
 */
#include "render/CommandLine.h"

namespace Render
{
namespace
{
constexpr int maximumBlockSize = 65536;

// At most nine digits keeps the number below 1000000000, which an int holds, so getIntValue cannot
// overflow. A sign, a space or an empty text is refused.
bool isWholeNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 9; }

// An empty result means the value was accepted and stored; a Failure carries the option, the value
// as typed and what was expected, as in --bits "20": expected 16, 24 or 32f.
std::optional<Failure> readOptionValue (RenderOptions& options, const juce::String& name, const juce::String& value)
{
    const auto bad = [&] (const juce::String& expected) { return usageFailure (name + " " + value.quoted() + ": expected " + expected); };

    if (name == "--state")
        options.statePath = value;
    else if (name == "--sidechain")
        options.sideChainPath = value;
    else if (name == "--set")
    {
        const int equals = value.indexOfChar ('=');
        // -1 means there is no equals sign and 0 means nothing stands before it; both lack an ID.
        // Only the first sign splits, so the value may hold more of them.
        if (equals <= 0)
            return bad ("ID=VALUE");
        options.settings.push_back ({ value.substring (0, equals).trim(), value.substring (equals + 1).trim() });
    }
    else if (name == "--ab")
    {
        if (value.equalsIgnoreCase ("a"))
            options.bank = 0;
        else if (value.equalsIgnoreCase ("b"))
            options.bank = 1;
        else
            return bad ("a or b");
    }
    else if (name == "--bits")
    {
        if (value == "16")
            options.bits = OutputBits::int16;
        else if (value == "24")
            options.bits = OutputBits::int24;
        else if (value == "32f")
            options.bits = OutputBits::float32;
        else
            return bad ("16, 24 or 32f");
    }
    else if (name == "--channels")
    {
        if (value == "1" || value == "2")
            options.channels = value.getIntValue();
        else
            return bad ("1 or 2");
    }
    else if (name == "--block")
    {
        if (! isWholeNumber (value) || value.getIntValue() < 1 || value.getIntValue() > maximumBlockSize)
            return bad ("a block size from 1 to " + juce::String (maximumBlockSize));
        options.blockSize = value.getIntValue();
    }
    return std::nullopt;
}
} // namespace

Outcome<RenderOptions> parseCommandLine (const juce::StringArray& arguments)
{
    // Each name here needs its own branch in readOptionValue: a name without one would fall
    // through to its success return and the value would be dropped unnoticed.
    const juce::StringArray valueOptions { "--state", "--sidechain", "--set", "--ab", "--bits", "--channels", "--block" };

    RenderOptions options;
    juce::StringArray files;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        // A lone dash counts as a file name, not as an option.
        if (! argument.startsWith ("-") || argument == "-")
        {
            files.add (argument);
            continue;
        }

        // --name=value is the same as --name value.
        juce::String inlineValue;
        bool hasInlineValue = false;
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            // Cutting at the first equals sign lets --set=gain=3 become the name --set with the
            // value gain=3.
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        if (valueOptions.contains (argument))
        {
            if (! hasInlineValue && i + 1 >= arguments.size())
                return usageFailure (argument + ": missing value");
            // The following argument is taken whatever it looks like, so a value may begin with a
            // dash. The increment keeps the loop from reading it again.
            const auto value = hasInlineValue ? inlineValue : arguments[++i];
            if (auto failure = readOptionValue (options, argument, value))
                return *failure;
            continue;
        }

        if (hasInlineValue)
            return usageFailure (argument + " takes no value");

        if (argument == "--keep-latency")
            options.keepLatency = true;
        else if (argument == "--force")
            options.force = true;
        else if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--list")
            options.list = true;
        else if (argument == "--json")
            options.json = true;
        else if (argument == "--help" || argument == "-h")
            options.help = true;
        else
            return usageFailure ("unknown option " + argument.quoted() + " (--help lists them)");
    }

    // Help comes before the checks below, so it works without files. A bad argument anywhere on
    // the line has already failed in the loop.
    if (options.help)
        return options;

    if (options.json && ! options.list)
        return usageFailure ("--json goes with --list");

    if (options.list)
    {
        if (! files.isEmpty())
            return usageFailure ("--list takes no files");
        return options;
    }

    // Indexing files below relies on this check and the next: past them there are exactly two
    // entries, IN first and OUT second.
    if (files.size() < 2)
        return usageFailure (files.isEmpty() ? "missing IN and OUT (--help shows the usage)" : "missing OUT (--help shows the usage)");
    if (files.size() > 2)
        return usageFailure ("unexpected argument " + files[2].quoted() + ": only IN and OUT are files");

    options.inputPath = files[0];
    options.outputPath = files[1];
    return options;
}

// The names, the limit 65536 and the exit codes are typed out here, so a change to the parser,
// maximumBlockSize or the exit constants has to be repeated in this text.
juce::String usageText()
{
    return "Usage: quorvel-render IN OUT [options]\n"
           "       quorvel-render --list [--json]\n"
           "\n"
           "Runs QUORVEL EQ over the audio file IN (WAV or AIFF, mono or stereo) and\n"
           "writes the result to OUT as WAV, aligned with IN sample for sample.\n"
           "\n"
           "Settings, applied in this order over the defaults:\n"
           "  --state FILE        a state saved by the plug-in or the standalone program\n"
           "  --ab a|b            the comparison bank to render\n"
           "  --set ID=VALUE      a parameter's plain value in its unit; choices by index\n"
           "                      or by text (repeat as often as needed)\n"
           "\n"
           "Audio:\n"
           "  --sidechain FILE    feeds the side-chain input (padded with silence)\n"
           "  --bits 16|24|32f    output sample format (default: as IN)\n"
           "  --channels 1|2      output channels (default: as IN)\n"
           "  --block N           processing block size, 1 to 65536 (default 512)\n"
           "  --keep-latency      leave the processor's latency in the output\n"
           "\n"
           "Other:\n"
           "  --force             replace an existing OUT\n"
           "  --quiet             no progress bar and no summary\n"
           "  --list [--json]     print every parameter with its range, default and unit\n"
           "  --help              this text\n"
           "\n"
           "Exit codes: 0 done, 1 the render failed, 2 the command line is wrong.\n";
}
} // namespace Render
