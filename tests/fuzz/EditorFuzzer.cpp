// Drives the page bridge with arbitrary input: the first byte picks one of
// the nine page events (the rest is its JSON payload), a resource request
// (the rest is the path) or a timer tick with an audio block. Every message
// the bridge sends must be pure ASCII and parse as a JSON object.
#include "editor/EngineBridge.h"
#include "editor/ResourceServer.h"
#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Instance
{
    Instance()
    {
        processor.prepareToPlay (48000.0, 64);
        bridge.setEmitter (
            [] (const juce::Identifier&, const juce::String& json)
            {
                for (auto p = json.getCharPointer(); ! p.isEmpty();)
                    if (p.getAndAdvance() >= 0x80)
                        __builtin_trap();
                if (! juce::JSON::parse (json).isObject())
                    __builtin_trap();
            });
        bridge.handleUiReady ({});
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QuorvelEQAudioProcessor processor;
    EngineBridge bridge { processor };
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;
};

// Inputs the framework itself cannot take are skipped: text that is not
// valid UTF-8 (the web view only ever delivers valid text; juce::String
// reads past the end of broken sequences), and runs of 19 or more digits,
// on which JUCE's JSON parser overflows a 64-bit integer.
bool isUnfitForTheFramework (const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || lead == 0 || i + length > size)
            return true;
        for (std::size_t k = 1; k < length; ++k)
            if ((data[i + k] & 0xc0) != 0x80)
                return true;
        i += length;
    }

    int run = 0;
    for (std::size_t i = 0; i < size; ++i)
        if ((run = (data[i] >= '0' && data[i] <= '9') ? run + 1 : 0) >= 19)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One instance for the whole run: construction costs far more than an event.
    static auto& instance = *new Instance();
    if (size == 0 || isUnfitForTheFramework (data + 1, size - 1))
        return 0;

    auto& bridge = instance.bridge;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), static_cast<int> (size - 1));
    const auto payload = juce::JSON::parse (text);

    switch (data[0] % 11)
    {
        case 0: bridge.handleParam (payload); break;
        case 1: bridge.handleSelectBand (payload); break;
        case 2: bridge.handleTheme (payload); break;
        case 3: bridge.handleInit (payload); break;
        case 4: bridge.handleUndo (payload); break;
        case 5: bridge.handleRedo (payload); break;
        case 6: bridge.handleAB (payload); break;
        case 7: bridge.handleSolo (payload); break;
        case 8: bridge.handleUiReady (payload); break;
        case 9:
            if (const auto resource = serveResource (text); resource.has_value() && resource->data.empty())
                __builtin_trap();
            mimeTypeFor (text);
            break;
        default:
            instance.buffer.clear();
            for (int i = 0; i < 64; ++i)
                instance.buffer.setSample (0, i, static_cast<float> (data[static_cast<size_t> (i) % size]) / 128.0f - 1.0f);
            instance.processor.processBlock (instance.buffer, instance.midi);
            bridge.timerTick();
            break;
    }

    const int selected = instance.processor.selectedBand.load(), solo = instance.processor.soloBand.load();
    if (selected < 0 || selected >= numBands || solo < -1 || solo >= numBands)
        __builtin_trap();
    return 0;
}
