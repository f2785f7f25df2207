// NaN and infinity at the inputs or inside the DSP never stick, in any
// processing mode, and the host's reset() leaves nothing of what was heard.
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int block = 256;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A processor with a stereo side chain and bands of every kind of state:
// dynamic bands on the side chain and on their own signal (four Bells that
// run together), saturation, a detector filter, a deep cut, auto gain on.
std::unique_ptr<QuorvelEQAudioProcessor> busyProcessor (int mode)
{
    auto p = std::make_unique<QuorvelEQAudioProcessor>();
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->prepareToPlay (48000.0, block);

    const auto set = [&p] (const juce::String& id, float v)
    {
        auto* parameter = p->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    };
    const auto band = [&set] (int b, const char* suffix, float v) { set (ParamIDs::bandParamId (b, suffix), v); };
    set (ParamIDs::processingMode, static_cast<float> (mode));
    set (ParamIDs::autoGain, 1.0f);
    for (int b = 0; b < 12; ++b)
    {
        band (b, "enabled", 1.0f);
        band (b, "type", b < 8 ? 0.0f : static_cast<float> (b % 3 + 1));
        band (b, "freq", 100.0f * static_cast<float> (b + 1));
        band (b, "gain", b % 2 == 0 ? 9.0f : -9.0f);
        band (b, "q", 2.0f);
        band (b, "dynmode", b < 4 ? 1.0f : 2.0f);
        band (b, "dynrange", b % 2 == 0 ? 12.0f : -12.0f);
        band (b, "dynthresh", -40.0f);
        band (b, "dynextsc", b >= 4 && b < 8 ? 1.0f : 0.0f);
    }
    band (5, "scfilter", 1.0f);
    band (9, "sat", 1.0f);
    band (9, "satmix", 100.0f);
    band (9, "satdrive", 18.0f);
    band (10, "slope", 14.0f);
    return p;
}

struct Signal
{
    std::vector<float> channels[4];
};

Signal noise (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> white (-0.5f, 0.5f);
    Signal s;
    for (auto& c : s.channels)
    {
        c.resize (static_cast<size_t> (length));
        for (auto& x : c)
            x = white (random);
    }
    return s;
}

// Runs the four channels through in blocks; the output is channels 0 and 1.
void run (QuorvelEQAudioProcessor& p, Signal& s)
{
    juce::MidiBuffer midi;
    const auto length = static_cast<int> (s.channels[0].size());
    for (int start = 0; start < length; start += block)
    {
        float* pointers[4];
        for (size_t c = 0; c < 4; ++c)
            pointers[c] = s.channels[c].data() + start;
        juce::AudioBuffer<float> buffer (pointers, 4, std::min (block, length - start));
        p.processBlock (buffer, midi);
    }
}

float peak (const Signal& s, int from)
{
    float result = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = static_cast<size_t> (from); n < s.channels[c].size(); ++n)
            result = std::max (result, std::abs (s.channels[c][n]));
    return result;
}

int firstNonFinite (const Signal& s, int from)
{
    for (size_t n = static_cast<size_t> (from); n < s.channels[0].size(); ++n)
        if (! std::isfinite (s.channels[0][n]) || ! std::isfinite (s.channels[1][n]))
            return static_cast<int> (n);
    return -1;
}
} // namespace

// A burst of NaN or infinity in the main or the side-chain input: from one
// block after its last sample on, the output is finite again and no louder
// than the same noise without the burst (plus 6 dB), in every mode.
TEST (NonFiniteRecovery, BurstsInEitherInputAreForgottenWithinOneBlock)
{
    constexpr int length = 40 * block, burstStart = 12 * block + 100, burstLength = 300;
    for (const int mode : { 0, 1, 2 })
        for (const bool sideChain : { false, true })
            for (const float bad : { notANumber, infinity, -infinity })
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << (sideChain ? " side chain " : " main ") << bad);
                auto clean = noise (length, 3);
                auto burst = clean;
                for (int n = burstStart; n < burstStart + burstLength; ++n)
                    for (const size_t c : { sideChain ? size_t (2) : size_t (0), sideChain ? size_t (3) : size_t (1) })
                        burst.channels[c][static_cast<size_t> (n)] = n % 7 == 0 ? 0.25f : bad;

                auto reference = busyProcessor (mode);
                run (*reference, clean);
                auto hit = busyProcessor (mode);
                run (*hit, burst);

                const int from = burstStart + burstLength + block;
                EXPECT_EQ (firstNonFinite (burst, from), -1);
                EXPECT_LE (peak (burst, from), 2.0f * peak (clean, from));
                for (const auto& band : hit->bands)
                    EXPECT_FALSE (band.hasNonFiniteState());
            }
}

// Natural Phase with no band on: one NaN sample must not stay in the all-pass.
TEST (NonFiniteRecovery, NaturalPhaseForgetsANaNWithNoBandOn)
{
    QuorvelEQAudioProcessor p;
    p.prepareToPlay (48000.0, block);
    auto* mode = p.parameters.getParameter (ParamIDs::processingMode);
    mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
    auto s = noise (8 * block, 5);
    s.channels[0][300] = notANumber;
    s.channels[1][301] = infinity;
    juce::MidiBuffer midi;
    for (int start = 0; start < 8 * block; start += block)
    {
        float* pointers[] = { s.channels[0].data() + start, s.channels[1].data() + start };
        juce::AudioBuffer<float> buffer (pointers, 2, block);
        p.processBlock (buffer, midi);
    }
    EXPECT_EQ (firstNonFinite (s, 301 + block), -1);
}

// Each piece of band state turned NaN or infinite directly, as an overflow
// inside the DSP would leave it: the output is finite from the next block on.
TEST (NonFiniteRecovery, EveryPieceOfBandStateIsMended)
{
    struct Poison
    {
        const char* what;
        std::function<void (Band&)> apply;
    };
    const Poison poisons[] {
        { "coefficient in use", [] (Band& b) { b.mainLeft[0].b1 = notANumber; } },
        { "target coefficient", [] (Band& b) { b.mainRight[0].ta1 = infinity; } },
        { "filter memory", [] (Band& b) { b.mainLeft[0].s2 = -infinity; } },
        { "detector memory", [] (Band& b) { b.detectorCascade[0].s1 = notANumber; } },
        { "envelope", [] (Band& b) { b.dynamics.envelope = infinity; } },
        { "dynamic offset", [] (Band& b) { b.dynamics.offset = notANumber; } },
        { "side-chain filter", [] (Band& b) { b.sideChainFilter[1].s2 = notANumber; } },
        { "saturator", [] (Band& b) { b.saturator.downLeft[2].s1 = notANumber; } },
    };
    // Band 0 a Bell run four by four, 5 a side-chain band with a detector
    // filter, 9 a saturated shelf.
    for (const int mode : { 0, 1 })
        for (const auto& poison : poisons)
            for (const int index : { 0, 5, 9 })
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " " << poison.what << " in band " << index);
                auto p = busyProcessor (mode);
                auto warm = noise (4 * block, 7);
                run (*p, warm);
                auto& band = p->bands[static_cast<size_t> (index)];
                if (band.sideChainFilter.empty() && std::string (poison.what) == "side-chain filter")
                    continue;
                poison.apply (band);
                auto after = noise (6 * block, 8);
                run (*p, after);
                EXPECT_EQ (firstNonFinite (after, block), -1);
                EXPECT_FALSE (band.hasNonFiniteState());
            }
}

// After the host's reset() silence in gives exact silence out at once: no
// filter memory, tail, delay line or all-pass rings on, in any mode.
TEST (NonFiniteRecovery, HostResetClearsEveryPieceOfState)
{
    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        auto p = busyProcessor (mode);
        auto loud = noise (20 * block, 9);
        run (*p, loud);

        auto silence = noise (12 * block, 9);
        for (auto& c : silence.channels)
            std::fill (c.begin(), c.end(), 0.0f);
        auto withoutReset = silence;
        auto copy = busyProcessor (mode);
        auto loudAgain = noise (20 * block, 9);
        run (*copy, loudAgain);
        run (*copy, withoutReset);
        ASSERT_GT (peak (withoutReset, 0), 0.0f); // the memory would ring on

        p->reset();
        run (*p, silence);
        EXPECT_EQ (peak (silence, 0), 0.0f);
        for (const auto& band : p->bands)
        {
            EXPECT_EQ (band.dynamics.envelope, 0.0);
            EXPECT_FALSE (band.designGliding);
        }
    }
}
