/*
 * Brings a processor to the state the command line asks for. applySettings first resolves each
 * setting to a parameter and a plain value, then loads the state file, selects the bank and writes
 * the values last, so they override what the state held. A bad setting or a refused state file
 * ends the work with a failure before the processor is changed.
 */
#include "render/RenderSettings.h"

#include "plugin/PluginProcessor.h"
#include "render/PlainValues.h"

namespace Render
{
namespace
{
constexpr const char* stateType = "QUORVEL_EQ_PARAMS";

// The processor keeps its current value for a PARAM it cannot read; a file
// with such entries has been damaged.
bool hasUnreadableValues (const juce::XmlElement& xml)
{
    // A missing value attribute reads as an empty string, which parseNumber refuses, so absent and
    // malformed values are both caught.
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        if (! child->hasAttribute ("id") || ! parseNumber (child->getStringAttribute ("value")).has_value())
            return true;
    return false;
}
} // namespace

Outcome<std::vector<ResolvedSetting>> resolveSettings (QuorvelEQAudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    std::vector<ResolvedSetting> resolved;
    for (const auto& setting : settings)
    {
        const auto where = "--set " + setting.id + "=" + setting.value + ": ";
        auto* parameter = processor.parameters.getParameter (setting.id);
        if (parameter == nullptr)
            return usageFailure (where + "unknown parameter " + setting.id.quoted() + " (--list shows them all)");

        const auto value = parsePlainValue (*parameter, setting.value);
        if (const auto* failure = failureOf (value))
            return usageFailure (where + failure->message);
        // An identifier given twice is kept twice; applySettings writes them in order, so the
        // later one wins.
        resolved.push_back ({ parameter, std::get<float> (value) });
    }
    return resolved;
}

std::optional<Failure> loadStateFile (QuorvelEQAudioProcessor& processor, const juce::File& file)
{
    const auto where = "state file " + file.getFullPathName().quoted() + ": ";
    // existsAsFile is also false for a directory, so this test comes first to give the more exact
    // message.
    if (file.isDirectory())
        return renderFailure (where + "is a directory");
    if (! file.existsAsFile())
        return renderFailure (where + "no such file");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return renderFailure (where + "cannot be read");
    if (data.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return renderFailure (where + "too large for a saved state");

    // Decoded here only for the checks. setStateInformation gets the raw bytes and returns no
    // result, so problems have to be found before it is called.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));
    if (xml == nullptr)
        return renderFailure (where + "not a saved QUORVEL EQ state (damaged, or another format)");
    if (! xml->hasTagName (stateType))
        return renderFailure (where + "holds " + xml->getTagName().quoted() + ", not a QUORVEL EQ state");
    if (hasUnreadableValues (*xml))
        return renderFailure (where + "damaged: a parameter entry without an identifier or a number");

    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    return std::nullopt;
}

std::optional<Failure> applySettings (QuorvelEQAudioProcessor& processor, const RenderOptions& options)
{
    // Every --set is checked before any file is read: a typo is reported as
    // such, not after a state file's own trouble.
    const auto resolved = resolveSettings (processor, options.settings);
    if (const auto* failure = failureOf (resolved))
        return *failure;

    // A relative path is taken from the working directory; an absolute one is used as it is.
    if (options.statePath.isNotEmpty())
        if (auto failure = loadStateFile (processor, juce::File::getCurrentWorkingDirectory().getChildFile (options.statePath)))
            return failure;

    if (options.bank.has_value())
        processor.setABSlot (*options.bank);

    // The host call takes a normalised value: in a linear range of -24 to 24, a plain 12 becomes
    // 0.75.
    for (const auto& setting : std::get<std::vector<ResolvedSetting>> (resolved))
        setting.parameter->setValueNotifyingHost (setting.parameter->convertTo0to1 (setting.plainValue));
    return std::nullopt;
}
} // namespace Render
