/*
 * Runs the command-line renderer from arguments to exit code. run goes through its stages in a
 * fixed order: parse, apply the settings, open the inputs, prepare the processor, create the
 * output, render, commit. The output comes after the other checks, so a bad setting or input ends
 * the program before a temporary file exists. Each stage that fails returns through fail, and
 * leaving run then destroys the OutputFile, which removes its temporary file unless it was
 * committed.
 */
#include "plugin/PluginProcessor.h"
#include "render/CommandLine.h"
#include "render/ParameterList.h"
#include "render/RenderLoop.h"
#include "render/RenderSettings.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
// Messages go to stderr, which keeps stdout for the help text, the parameter list and the summary.
int fail (const Render::Failure& failure)
{
    std::fprintf (stderr, "quorvel-render: %s\n", failure.message.toRawUTF8());
    return failure.exitCode;
}

int run (const juce::StringArray& arguments)
{
    using namespace Render;

    const auto parsed = parseCommandLine (arguments);
    if (const auto* failure = failureOf (parsed))
        return fail (*failure);
    const auto& options = std::get<RenderOptions> (parsed);

    if (options.help)
    {
        std::fputs (usageText().toRawUTF8(), stdout);
        return 0;
    }

    // The processor only; no editor is ever made, so no display is needed.
    QuorvelEQAudioProcessor processor;

    if (options.list)
    {
        std::fputs ((options.json ? parameterJson (processor) : parameterTable (processor)).toRawUTF8(), stdout);
        return 0;
    }

    if (auto failure = applySettings (processor, options))
        return fail (*failure);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto openedInput = openInputFile (formats, options.inputPath, "input");
    if (const auto* failure = failureOf (openedInput))
        return fail (*failure);
    const auto& input = std::get<InputFile> (openedInput);

    // Starts as an InputFile without a reader, which must not be asked for its rate or channels.
    // The pointer below stays null in that case, and the code tests it before use.
    Outcome<InputFile> openedSideChain = InputFile {};
    if (options.sideChainPath.isNotEmpty())
    {
        openedSideChain = openInputFile (formats, options.sideChainPath, "side chain");
        if (const auto* failure = failureOf (openedSideChain))
            return fail (*failure);
    }
    const auto* sideChain = options.sideChainPath.isNotEmpty() ? &std::get<InputFile> (openedSideChain) : nullptr;
    // The rates must be equal, as no resampling is done here.
    if (sideChain != nullptr && sideChain->sampleRate() != input.sampleRate())
        return fail (renderFailure ("side chain " + options.sideChainPath.quoted() + ": sample rate "
                                    + juce::String (sideChain->sampleRate()) + " Hz differs from the input's "
                                    + juce::String (input.sampleRate()) + " Hz"));

    // What the command line leaves open follows the main input, not the side chain.
    const int outputChannels = options.channels.value_or (input.numChannels());
    const auto bits = options.bits.value_or (
        outputBitsFor (static_cast<int> (input.reader->bitsPerSample), input.reader->usesFloatingPointData));

    // Zero channels stands for no side chain.
    if (auto failure = prepareProcessor (processor, input.sampleRate(), options.blockSize,
                                         sideChain != nullptr ? sideChain->numChannels() : 0))
        return fail (*failure);

    auto created = OutputFile::create (options.outputPath, options.force, input.sampleRate(), outputChannels, bits,
                                       chunkFramesFor (options.blockSize));
    if (const auto* failure = failureOf (created))
        return fail (*failure);
    // The variant keeps ownership; this reference is valid until run returns.
    auto& output = *std::get<std::unique_ptr<OutputFile>> (created);

    const double start = juce::Time::getMillisecondCounterHiRes();
    ProgressDisplay progress (stderr, ! options.quiet);
    auto rendered = renderFile (processor, input, sideChain, output, { options.blockSize, outputChannels, options.keepLatency }, progress);
    // Ends the progress display before a failure message or the summary is printed.
    progress.finish();
    if (const auto* failure = failureOf (rendered))
        return fail (*failure);

    // Until this succeeds there is no new file at OUT, so a summary is printed only after it.
    if (auto failure = output.commit())
        return fail (*failure);

    auto& summary = std::get<RenderSummary> (rendered);
    // Measured after the commit, so the time includes finishing the file and moving it into place.
    summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
    if (! options.quiet)
        std::printf ("%s\n", summaryLine (summary).toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree and timer expect a message manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;
    // Starts at 1 because argv[0] is the program name, which parseCommandLine does not expect.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return run (arguments);
}
