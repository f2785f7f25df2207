// The Natural Phase all-pass and the Linear Phase path.
#include "dsp/FilterDesign.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

// Runs after the band chain, in place, with one section per channel because each keeps its own
// memory. The design is redone only when the sample rate has changed since the last one.
void QuorvelEQAudioProcessor::applyNaturalPhase (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (naturalPhaseSampleRate != currentSampleRate)
    {
        for (auto& section : naturalPhaseAllPass)
        {
            designAllPass (section, currentSampleRate, 8000.0, 0.5);
            section.snapToTarget();
            section.clearState();
        }
        naturalPhaseSampleRate = currentSampleRate;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        auto& section = naturalPhaseAllPass[static_cast<size_t> (ch)];
        for (int i = 0; i < numSamples; ++i)
            data[i] = static_cast<float> (section.process (data[i]));
        // A NaN or infinity that reached the all-pass would stay in it for good.
        if (! section.hasSoundState())
            section.clearState();
    }
}

void QuorvelEQAudioProcessor::processLinearPhase (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Slots beyond the bands in use keep their default settings, and the engine is handed the full
    // array on every call.
    LinearPhaseEngine::BandSettings settings {};
    for (size_t i = 0; i < settings.size() && i < bands.size(); ++i)
        settings[i] = bands[i].settings;
    linearPhase.setBands (settings);

    // Here the gain scale is a plain factor on the input, from 0 to 2, so the engine and the
    // saturation after it both receive the scaled signal.
    const float gs = ParameterRefs::value (params.global().gainScale);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] *= gs;
        right[i] *= gs;
    }

    linearPhase.process (left, right, numSamples);
    // The kernel takes new settings as they are; the saturation band-passes
    // glide with the bands' designs, here a block at a time.
    for (auto& band : bands)
        if (band.settings.enabled)
            band.advanceGlide (numSamples);
    saturationPass (buffer, numSamples);
}

// Delays preBuffer in place by the engine's latency, so the dry signal lines up with the Linear
// Phase output. copyInput must have filled preBuffer first, and each part may pass through only
// once.
void QuorvelEQAudioProcessor::delayInputCopy (int numSamples) noexcept
{
    constexpr int length = LinearPhaseEngine::latencySamples;
    for (int done = 0; done < numSamples;)
    {
        // Stops at the end of the ring: 256 samples arriving 100 short of it go as 100, then 156
        // from index 0.
        const int count = std::min (numSamples - done, length - auditionDelayIndex);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* line = auditionDelay.getWritePointer (ch) + auditionDelayIndex;
            auto* input = preBuffer.getWritePointer (ch) + done;
            // The swap takes out what was stored a full ring length ago and leaves the new input
            // in its place. Both channels share the index, so it moves on only after both.
            std::swap_ranges (input, input + count, line);
        }
        done += count;
        auditionDelayIndex = (auditionDelayIndex + count) % length;
    }
}
