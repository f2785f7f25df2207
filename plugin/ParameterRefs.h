#pragma once

#include "plugin/BandParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// The tree's atomic plain values, looked up by identifier once at
// construction so the audio thread never searches by string. A listener on
// every band parameter raises that band's flag after the tree has stored the
// new value, so that a block reads only the bands written since it last did.
class ParameterRefs
{
public:
    explicit ParameterRefs (juce::AudioProcessorValueTreeState& tree);
    ~ParameterRefs();

    struct Global
    {
        std::atomic<float>* bypass;
        std::atomic<float>* outputGain;
        std::atomic<float>* autoGain;
        std::atomic<float>* gainScale;
        std::atomic<float>* outputPan;
        std::atomic<float>* panMode;
        std::atomic<float>* processingMode;
        std::atomic<float>* phaseInvert;
        std::atomic<float>* analyzerPre;
        std::atomic<float>* analyzerPost;
        std::atomic<float>* analyzerFreeze;
        std::atomic<float>* analyzerTilt;
        std::atomic<float>* analyzerRes;
        std::atomic<float>* analyzerSpeed;
    };

    const Global& global() const noexcept { return globals; }
    ProcessingMode processingMode() const noexcept { return static_cast<ProcessingMode> (choice (globals.processingMode)); }

    // The band's parameters converted as the DSP uses them.
    BandParams readBand (int band) const noexcept;

    // The same, but only when the band's flag is up and one of its values
    // differs bit for bit from those of the previous call for it, which are
    // remembered; the call lowers the flag. Every band counts as changed at
    // the first call and after forgetBands.
    std::optional<BandParams> readChangedBand (int band) noexcept;
    void forgetBands() noexcept;
    // One bit per band whose flag is up.
    std::uint32_t flaggedBands() const noexcept { return flags.load (std::memory_order_relaxed); }

    static float value (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }
    static bool isOn (const std::atomic<float>* p) noexcept { return value (p) > 0.5f; }
    static int choice (const std::atomic<float>* p) noexcept { return static_cast<int> (value (p)); }

    static_assert (numBands < 32, "one flag bit per band");
    static constexpr std::uint32_t allBands = (std::uint32_t { 1 } << numBands) - 1;

private:
    using Values = std::array<float, bandParameterTable.size()>;

    struct BandWatcher final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { flags->fetch_or (bit, std::memory_order_release); }
        std::atomic<std::uint32_t>* flags = nullptr;
        std::uint32_t bit = 0;
    };

    Values load (int band) const noexcept;

    juce::AudioProcessorValueTreeState& tree;
    Global globals;
    std::array<std::array<std::atomic<float>*, bandParameterTable.size()>, numBands> bands;
    std::array<Values, numBands> lastValues {};
    std::array<bool, numBands> known {};
    std::atomic<std::uint32_t> flags { allBands };
    std::array<BandWatcher, numBands> watchers;

    JUCE_DECLARE_NON_COPYABLE (ParameterRefs)
};
