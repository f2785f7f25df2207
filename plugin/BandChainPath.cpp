// The band chain of the Zero Latency and Natural Phase modes, band solo,
// and the bands' hand-over to the editor.
#include "plugin/PluginProcessor.h"

void QuorvelEQAudioProcessor::updateBandsFromParameters() noexcept
{
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i].setSettings (params.readBand (static_cast<int> (i)));
}

void QuorvelEQAudioProcessor::processBandChain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const double gs = ParameterRefs::value (params.global().gainScale);
    const int numChannels = buffer.getNumChannels();
    const float* sc0 = numChannels > 2 ? buffer.getReadPointer (2) : nullptr;
    const float* sc1 = numChannels > 3 ? buffer.getReadPointer (3) : nullptr;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int j = 0; j < numSamples; ++j)
    {
        double l = gs * left[j];
        double r = gs * right[j];
        const double sc = sc0 == nullptr ? 0.0 : (sc0[j] + (sc1 != nullptr ? sc1[j] : 0.0f)) * 0.5;

        for (auto& band : bands)
        {
            if (! band.settings.enabled)
                continue;

            band.dynamics.externalSample = band.settings.dynExtSc ? sc : 0.0;
            band.dynamics.externalActive = band.settings.dynExtSc && sc0 != nullptr;

            double z = 0.0;
            switch (band.settings.placement)
            {
                case Placement::Stereo: band.process (l, r); break;
                case Placement::Left: band.process (l, z); break;
                case Placement::Right: band.process (z, r); break;
                case Placement::Mid:
                case Placement::Side:
                {
                    double m = (l + r) * 0.5, s = (l - r) * 0.5;
                    band.process (band.settings.placement == Placement::Mid ? m : s, z);
                    l = m + s;
                    r = m - s;
                    break;
                }
            }
        }
        left[j] = static_cast<float> (l);
        right[j] = static_cast<float> (r);
    }
}

void QuorvelEQAudioProcessor::processAudition (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (lastProcessingMode == 2)
        delayInputCopy (numSamples);
    audition.process (bands, soloBand.load (std::memory_order_relaxed), preBuffer.getReadPointer (0), preBuffer.getReadPointer (1),
                      buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
}

void QuorvelEQAudioProcessor::publishBands() noexcept
{
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& band = bands[i];
        auto& snapshot = bandSnapshots[i].back();
        snapshot.settings = band.settings;
        snapshot.sampleRate = band.sampleRate;
        snapshot.numSections = static_cast<int> (juce::jmin (band.mainLeft.size(), snapshot.sections.size()));
        for (size_t k = 0; k < static_cast<size_t> (snapshot.numSections); ++k)
        {
            const auto& s = band.mainLeft[k];
            snapshot.sections[k] = { s.tb0, s.tb1, s.tb2, s.ta1, s.ta2 };
        }
        bandSnapshots[i].publish();
    }
}

const BandSnapshot& QuorvelEQAudioProcessor::readBandSnapshot (int band) noexcept
{
    return bandSnapshots[static_cast<size_t> (juce::jlimit (0, 23, band))].read();
}

void QuorvelEQAudioProcessor::recoverNonFiniteBands() noexcept {}
