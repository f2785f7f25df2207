// The bands' saturation stages after the Linear Phase FIR.
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>

void QuorvelEQAudioProcessor::saturationPass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Band after band over the whole block, each routed by its placement, a
    // chunk at a time; the input a placement leaves out is silence, and
    // carry holds the mid or side that the band does not process.
    constexpr int chunk = BandSaturator::maxChunk;
    std::array<double, chunk> a, b, carry;
    for (auto& band : bands)
    {
        if (! band.settings.enabled || ! band.settings.sat)
            continue;

        const auto placement = band.settings.placement;
        for (int start = 0; start < numSamples; start += chunk)
        {
            const int n = std::min (chunk, numSamples - start);
            float* l = left + start;
            float* r = right + start;
            for (size_t j = 0; j < static_cast<size_t> (n); ++j)
            {
                const double x = l[j], y = r[j];
                a[j] = x;
                b[j] = 0.0;
                switch (placement)
                {
                    case Placement::Stereo: b[j] = y; break;
                    case Placement::Left: break;
                    case Placement::Right:
                        a[j] = 0.0;
                        b[j] = y;
                        break;
                    case Placement::Mid:
                        a[j] = (x + y) * 0.5;
                        carry[j] = (x - y) * 0.5;
                        break;
                    case Placement::Side:
                        a[j] = (x - y) * 0.5;
                        carry[j] = (x + y) * 0.5;
                        break;
                }
            }

            band.saturator.processChunk (a.data(), b.data(), n);

            for (size_t j = 0; j < static_cast<size_t> (n); ++j)
            {
                switch (placement)
                {
                    case Placement::Stereo:
                        l[j] = static_cast<float> (a[j]);
                        r[j] = static_cast<float> (b[j]);
                        break;
                    case Placement::Left: l[j] = static_cast<float> (a[j]); break;
                    case Placement::Right: r[j] = static_cast<float> (b[j]); break;
                    case Placement::Mid:
                        l[j] = static_cast<float> (a[j] + carry[j]);
                        r[j] = static_cast<float> (a[j] - carry[j]);
                        break;
                    case Placement::Side:
                        l[j] = static_cast<float> (carry[j] + a[j]);
                        r[j] = static_cast<float> (carry[j] - a[j]);
                        break;
                }
            }
        }
    }
}
