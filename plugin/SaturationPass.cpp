// The bands' saturation stages after the Linear Phase FIR.
#include "plugin/PluginProcessor.h"

#include "dsp/PlacementRouting.h"

void QuorvelEQAudioProcessor::saturationPass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Band after band over the whole block, each routed by its placement.
    for (auto& band : bands)
        if (band.settings.enabled && band.settings.sat)
            processPlaced<BandSaturator::maxChunk> (band.settings.placement, left, right, numSamples,
                                                    [&band] (double* a, double* b, int, int n) { band.saturator.processChunk (a, b, n); });
}
