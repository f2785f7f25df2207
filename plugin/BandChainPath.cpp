// The band chain of the Zero Latency and Natural Phase modes, band solo,
// and the bands' hand-over to the editor.
#include "plugin/PluginProcessor.h"

#include "dsp/BandChainKernel.h"
#include "dsp/DynamicBellPair.h"
#include "dsp/PlacementRouting.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace
{
constexpr int chunkSize = 512;
// The dynamic Bells take a whole chunk at once.
static_assert (chunkSize <= Band::maxChunk);

double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

// A band that the chain cannot run as a plain run: dynamics or saturation
// at work, so it goes through Band::processChunk, its inputs routed by its
// placement; external holds the side-chain samples when the band listens
// to them, else nullptr.
void processFullBand (Band& band, double* left, double* right, const double* external, int numSamples) noexcept
{
    processPlaced<Band::maxChunk> (band.settings.placement, left, right, numSamples,
                                   [&band, external] (double* a, double* b, int start, int n)
                                   { band.processChunk (a, b, external != nullptr ? external + start : nullptr, n); });
}
} // namespace

void QuorvelEQAudioProcessor::updateBandsFromParameters() noexcept
{
    // Only the bands written since their last read are looked at, and one
    // whose values have not moved keeps its settings untouched.
    const int count = static_cast<int> (bands.size());
    for (auto flagged = params.flaggedBands(); flagged != 0; flagged &= flagged - 1)
    {
        const int i = std::countr_zero (flagged);
        if (i >= count)
            break;
        if (const auto changed = params.readChangedBand (i))
        {
            bands[static_cast<size_t> (i)].setSettings (*changed);
            bandsTaken |= std::uint32_t { 1 } << i;
        }
    }
}

std::uint32_t QuorvelEQAudioProcessor::enabledBands() const noexcept
{
    std::uint32_t enabled = 0;
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].settings.enabled)
            enabled |= std::uint32_t { 1 } << i;
    return enabled;
}

bool QuorvelEQAudioProcessor::processBandChain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const double gs = ParameterRefs::value (params.global().gainScale);
    const int numChannels = buffer.getNumChannels();
    const int sideChainChannels = juce::jmin (getChannelCountOfBus (true, 1), numChannels - 2);
    const float* sc0 = sideChainChannels > 0 ? buffer.getReadPointer (2) : nullptr;
    const float* sc1 = sideChainChannels > 1 ? buffer.getReadPointer (3) : nullptr;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // With no band on, the chain passes the scaled input through, rounded
    // back to single precision; at unit scale that is the input itself.
    if (enabledBands() == 0)
    {
        if (gs == 1.0)
            return false;
        for (auto* channel : { left, right })
            for (int j = 0; j < numSamples; ++j)
                channel[j] = static_cast<float> (gs * channel[j]);
        return true;
    }

    std::array<double, chunkSize> l, r, sc;
    std::array<Band*, numBands> run;

    for (int start = 0, n = 0; start < numSamples; start += n)
    {
        // While a band's design glides, it moves on every glideStep samples.
        const bool gliding = std::any_of (bands.begin(), bands.end(), [] (const Band& b) { return b.designGliding && b.settings.enabled; });
        n = juce::jmin (gliding ? Band::glideStep : chunkSize, numSamples - start);
        if (gliding)
            for (auto& band : bands)
                if (band.settings.enabled)
                    band.advanceGlide (n);
        // NaN or infinity at an input would stay in every band's memory;
        // such samples enter the bands as silence.
        for (int j = 0; j < n; ++j)
        {
            l[static_cast<size_t> (j)] = finiteOrZero (gs * left[start + j]);
            r[static_cast<size_t> (j)] = finiteOrZero (gs * right[start + j]);
        }

        // The side chain's samples, worked out for the first band that listens.
        bool sideChainReady = false;
        const auto sideChain = [&]
        {
            if (! sideChainReady)
                for (int j = 0; j < n; ++j)
                {
                    const double c0 = sc0 != nullptr ? finiteOrZero (sc0[start + j]) : 0.0;
                    const double c1 = sc1 != nullptr ? finiteOrZero (sc1[start + j]) : 0.0;
                    sc[static_cast<size_t> (j)] = (c0 + c1) * 0.5;
                }
            sideChainReady = true;
            return sc.data();
        };

        // Consecutive plain bands run together, and dynamic Bells four by
        // four, the rest two by two; disabled bands are skipped entirely and
        // break neither.
        int runSize = 0;
        std::array<Band*, 4> grouped {};
        int groupSize = 0;
        const auto runGrouped = [&]
        {
            const int even = groupSize - groupSize % 2;
            if (even > 0)
                processDynamicBells (grouped.data(), even, l.data(), r.data(), n);
            if (even < groupSize)
                processFullBand (*grouped[static_cast<size_t> (even)], l.data(), r.data(), nullptr, n);
            groupSize = 0;
        };
        for (auto& band : bands)
        {
            if (! band.settings.enabled)
                continue;
            if (band.isPlain() && runSize < numBands)
            {
                runGrouped();
                run[static_cast<size_t> (runSize++)] = &band;
                continue;
            }
            processPlainBands (run.data(), runSize, l.data(), r.data(), n, kernelPath);
            runSize = 0;
            if (runsInDynamicBellPair (band))
            {
                grouped[static_cast<size_t> (groupSize++)] = &band;
                if (groupSize == static_cast<int> (grouped.size()))
                    runGrouped();
                continue;
            }
            runGrouped();
            processFullBand (band, l.data(), r.data(), band.settings.dynExtSc ? sideChain() : nullptr, n);
        }
        processPlainBands (run.data(), runSize, l.data(), r.data(), n, kernelPath);
        runGrouped();

        for (int j = 0; j < n; ++j)
        {
            left[start + j] = static_cast<float> (l[static_cast<size_t> (j)]);
            right[start + j] = static_cast<float> (r[static_cast<size_t> (j)]);
        }
    }
    return true;
}

void QuorvelEQAudioProcessor::processAudition (juce::AudioBuffer<float>& buffer, int numSamples, int solo) noexcept
{
    if (lastProcessingMode == ProcessingMode::LinearPhase)
        delayInputCopy (numSamples);
    audition.process (bands, solo, preBuffer.getReadPointer (0), preBuffer.getReadPointer (1), buffer.getWritePointer (0),
                      buffer.getWritePointer (1), numSamples);
}

void QuorvelEQAudioProcessor::publishBands (std::uint32_t which) noexcept
{
    for (size_t i = 0; i < bands.size(); ++i)
    {
        if ((which >> i & 1) == 0)
            continue;
        const auto& band = bands[i];
        auto& snapshot = bandSnapshots[i].back();
        snapshot.settings = band.settings;
        snapshot.sampleRate = band.sampleRate;
        snapshot.numSections = static_cast<int> (juce::jmin (band.mainLeft.size(), snapshot.sections.size()));
        for (size_t k = 0; k < static_cast<size_t> (snapshot.numSections); ++k)
        {
            const auto s = band.shownSection (k);
            snapshot.sections[k] = { s.tb0, s.tb1, s.tb2, s.ta1, s.ta2 };
        }
        bandSnapshots[i].publish();
    }
}

const BandSnapshot& QuorvelEQAudioProcessor::readBandSnapshot (int band) noexcept
{
    return bandSnapshots[static_cast<size_t> (juce::jlimit (0, numBands - 1, band))].read();
}

void QuorvelEQAudioProcessor::recoverNonFiniteBands() noexcept
{
    // Only a band that ran can have taken a bad value, and only enabled bands
    // run: solo plays a band that is off as silence.
    for (auto& band : bands)
        if (band.settings.enabled && band.hasNonFiniteState())
            band.clear();
}
