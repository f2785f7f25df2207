// The bands' saturation stages after the Linear Phase FIR.
#include "plugin/PluginProcessor.h"

void QuorvelEQAudioProcessor::saturationPass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Band after band over the whole block, each routed by its placement.
    for (auto& band : bands)
    {
        if (! band.settings.enabled || ! band.settings.sat)
            continue;

        auto& saturator = band.saturator;
        const auto placement = band.settings.placement;
        for (int j = 0; j < numSamples; ++j)
        {
            double l = left[j], r = right[j], z = 0.0;
            switch (placement)
            {
                case Placement::Stereo: saturator.process (l, r); break;
                case Placement::Left: saturator.process (l, z); break;
                case Placement::Right: saturator.process (z, r); break;
                case Placement::Mid:
                case Placement::Side:
                {
                    double m = (l + r) * 0.5, s = (l - r) * 0.5;
                    saturator.process (placement == Placement::Mid ? m : s, z);
                    l = m + s;
                    r = m - s;
                    break;
                }
            }
            left[j] = static_cast<float> (l);
            right[j] = static_cast<float> (r);
        }
    }
}
