// Feeds arbitrary bytes to setStateInformation. Whatever is accepted must
// save and load back to the very same settings and A/B slot.
#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuorvelEQAudioProcessor processor;
};

std::vector<float> values (QuorvelEQAudioProcessor& processor)
{
    std::vector<float> result;
    for (auto* parameter : processor.getParameters())
        result.push_back (parameter->getValue());
    return result;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One instance for the whole run: construction costs more than a load.
    static auto& instance = *new Instance();
    auto& processor = instance.processor;

    const auto previous = processor.parameters.state;
    processor.setStateInformation (data, static_cast<int> (size));
    if (processor.parameters.state == previous)
        return 0; // refused

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto before = values (processor);
    const int slot = processor.abSlot;

    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    if (values (processor) != before || processor.abSlot != slot)
        __builtin_trap();
    return 0;
}
