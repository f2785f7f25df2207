#pragma once

#include "dsp/BandParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

// The tree's atomic plain values, looked up by identifier once at
// construction so the audio thread never searches by string.
class ParameterRefs
{
public:
    explicit ParameterRefs (juce::AudioProcessorValueTreeState& tree);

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

    // The band's 23 parameters converted as the DSP uses them.
    BandParams readBand (int band) const noexcept;

    // The same, but only when one of the band's values differs bit for bit
    // from those of the previous call for it, which are remembered; every
    // band counts as changed at the first call and after forgetBands.
    std::optional<BandParams> readChangedBand (int band) noexcept;
    void forgetBands() noexcept { known.fill (false); }

    static float value (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }
    static bool isOn (const std::atomic<float>* p) noexcept { return value (p) > 0.5f; }
    static int choice (const std::atomic<float>* p) noexcept { return static_cast<int> (value (p)); }

private:
    using Values = std::array<float, 23>;

    Values load (int band) const noexcept;
    static BandParams convert (const Values&) noexcept;

    Global globals;
    std::array<std::array<std::atomic<float>*, 23>, 24> bands;
    std::array<Values, 24> lastValues {};
    std::array<bool, 24> known {};
};
