// Output stays bounded while a band's settings jump or are automated hard:
// one band fed pink noise at -6 dBFS peak, measured against the same noise
// through each setting held still.
#include "TestProcessor.h"
#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// Stereo pink noise (Kellet's filter on white noise) scaled to a 0.5 peak.
struct PinkNoise
{
    std::vector<float> left, right;

    PinkNoise (int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        for (auto* channel : { &left, &right })
        {
            double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
            channel->resize (static_cast<size_t> (length));
            for (auto& sample : *channel)
            {
                const double w = white (random);
                b0 = 0.99886 * b0 + w * 0.0555179;
                b1 = 0.99332 * b1 + w * 0.0750759;
                b2 = 0.96900 * b2 + w * 0.1538520;
                b3 = 0.86650 * b3 + w * 0.3104856;
                b4 = 0.55000 * b4 + w * 0.5329522;
                b5 = -0.7616 * b5 - w * 0.0168980;
                sample = static_cast<float> (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
                b6 = w * 0.115926;
            }
        }
        float peak = 0.0f;
        for (const auto* channel : { &left, &right })
            for (const float x : *channel)
                peak = std::max (peak, std::abs (x));
        for (auto* channel : { &left, &right })
            for (auto& x : *channel)
                x *= 0.5f / peak;
    }
};

struct Setting
{
    FilterType type;
    float freq, gain, q;
    int slope = 5;
    bool folded = false; // saturation on: Fold at 24 dB drive, 100 % mix
};

void apply (TestProcessor& t, const Setting& s)
{
    t.setBand (0, "type", static_cast<float> (s.type));
    t.setBand (0, "freq", s.freq);
    t.setBand (0, "gain", s.gain);
    t.setBand (0, "q", s.q);
    t.setBand (0, "slope", static_cast<float> (s.slope));
    t.setBand (0, "sat", s.folded ? 1.0f : 0.0f);
    t.setBand (0, "satdrive", 24.0f);
    t.setBand (0, "satmix", 100.0f);
    t.setBand (0, "satstyle", 2.0f);
}

// Output of the noise through band 0, blocks of `block` samples; before
// each block `settingAt` (block index) picks the setting.
template <typename Pick>
std::vector<float> render (const PinkNoise& noise, int block, Pick settingAt)
{
    TestProcessor t (fs, block);
    t.setBand (0, "enabled", 1.0f);
    const auto length = static_cast<int> (noise.left.size());
    std::vector<float> left = noise.left, right = noise.right, out;
    out.reserve (noise.left.size() * 2);
    juce::MidiBuffer midi;
    for (int start = 0, index = 0; start < length; start += block, ++index)
    {
        apply (t, settingAt (index));
        const int n = std::min (block, length - start);
        float* channels[] = { left.data() + start, right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        t.processor->processBlock (buffer, midi);
        for (int j = 0; j < n; ++j)
        {
            out.push_back (left[static_cast<size_t> (start + j)]);
            out.push_back (right[static_cast<size_t> (start + j)]);
        }
    }
    return out;
}

// Peak over interleaved samples from frame `from` on; infinity if any is not finite.
double peakDb (const std::vector<float>& interleaved, int from)
{
    double peak = 0.0;
    for (size_t i = static_cast<size_t> (from) * 2; i < interleaved.size(); ++i)
    {
        if (! std::isfinite (interleaved[i]))
            return HUGE_VAL;
        peak = std::max (peak, static_cast<double> (std::abs (interleaved[i])));
    }
    return 20.0 * std::log10 (peak + 1.0e-30);
}

const char* typeName (FilterType t)
{
    const char* names[] { "Bell", "LowShelf", "LowCut", "HighShelf", "HighCut", "Notch", "BandPass", "TiltShelf", "FlatTilt", "AllPass" };
    return names[static_cast<size_t> (t)];
}

struct Jump
{
    const char* what;
    Setting from, to;
};

// Each kind of jump, in both directions, for the shapes that glide.
std::vector<Jump> jumpTable()
{
    std::vector<Jump> jumps;
    const auto add = [&jumps] (const char* what, Setting a, Setting b)
    {
        jumps.push_back ({ what, a, b });
        jumps.push_back ({ what, b, a });
    };
    for (const auto type : { FilterType::Bell, FilterType::LowShelf, FilterType::HighShelf })
    {
        add ("freq", { type, 20000.0f, 12.0f, 0.7f }, { type, 20.0f, 12.0f, 0.7f });
        add ("freq", { type, 20000.0f, -24.0f, 0.7f }, { type, 20.0f, -24.0f, 0.7f });
        add ("q", { type, 1000.0f, 24.0f, 0.05f }, { type, 1000.0f, 24.0f, 30.0f });
        add ("q", { type, 60.0f, 24.0f, 0.05f }, { type, 60.0f, 24.0f, 30.0f });
        add ("gain", { type, 1000.0f, -24.0f, 30.0f }, { type, 1000.0f, 24.0f, 30.0f });
        add ("gain", { type, 40.0f, -24.0f, 0.7f }, { type, 40.0f, 24.0f, 0.7f });
    }
    for (const auto type : { FilterType::LowCut, FilterType::HighCut })
        for (const int slope : { 5, 11 })
        {
            add ("freq", { type, 20000.0f, 0.0f, 0.7f, slope }, { type, 20.0f, 0.0f, 0.7f, slope });
            add ("q", { type, 1000.0f, 0.0f, 0.05f, slope }, { type, 1000.0f, 0.0f, 30.0f, slope });
        }
    return jumps;
}
} // namespace

// One change between two settings: in the two seconds after it the output
// peaks at most 1 dB above the louder of the two settings held still.
TEST (AutomationBounds, ASingleJumpStaysWithinTheLouderSetting)
{
    constexpr int block = 64, before = 24000 / block * block, after = 96000;
    const PinkNoise noise (before + after, 7);
    const int changeBlock = before / block;

    for (const auto& jump : jumpTable())
    {
        SCOPED_TRACE (testing::Message() << typeName (jump.from.type) << " " << jump.what << " " << jump.from.freq << " Hz "
                                         << jump.from.gain << " dB Q " << jump.from.q << " -> " << jump.to.freq << " Hz " << jump.to.gain
                                         << " dB Q " << jump.to.q << " slope " << jump.to.slope);
        const auto jumped = render (noise, block, [&] (int i) { return i < changeBlock ? jump.from : jump.to; });
        const auto heldOld = render (noise, block, [&] (int) { return jump.from; });
        const auto heldNew = render (noise, block, [&] (int) { return jump.to; });
        const double bound = std::max (peakDb (heldOld, before), peakDb (heldNew, before)) + 1.0;
        EXPECT_LE (peakDb (jumped, before), bound);
    }
}

// Alternating between two settings every 16, 64 and 512 samples for three
// seconds: finite, and at most 6 dB above the louder setting held still.
TEST (AutomationBounds, AlternatingSettingsStayFiniteAndBounded)
{
    constexpr int length = 144000;
    const PinkNoise noise (length, 11);
    const Jump pairs[] {
        { "freq", { FilterType::Bell, 20.0f, 6.0f, 0.7f }, { FilterType::Bell, 20000.0f, 6.0f, 0.7f } },
        { "freq", { FilterType::Bell, 1000.0f, 24.0f, 30.0f }, { FilterType::Bell, 2000.0f, 24.0f, 30.0f } },
        { "freq", { FilterType::LowShelf, 20.0f, 24.0f, 2.0f }, { FilterType::LowShelf, 20000.0f, -24.0f, 2.0f } },
        { "q", { FilterType::Bell, 100.0f, 24.0f, 0.05f }, { FilterType::Bell, 100.0f, 24.0f, 30.0f } },
        { "freq", { FilterType::HighCut, 20.0f, 0.0f, 30.0f, 5 }, { FilterType::HighCut, 20000.0f, 0.0f, 30.0f, 5 } },
        // The saturation band-pass moves with the band.
        { "freq", { FilterType::Bell, 20.0f, 6.0f, 0.7f, 5, true }, { FilterType::Bell, 20000.0f, 6.0f, 0.7f, 5, true } },
        { "q", { FilterType::Bell, 1000.0f, 12.0f, 0.05f, 5, true }, { FilterType::Bell, 1000.0f, 12.0f, 30.0f, 5, true } }
    };

    for (const auto& pair : pairs)
    {
        const auto heldA = render (noise, 512, [&] (int) { return pair.from; });
        const auto heldB = render (noise, 512, [&] (int) { return pair.to; });
        const double bound = std::max (peakDb (heldA, 0), peakDb (heldB, 0)) + 6.0;
        for (const int period : { 16, 64, 512 })
        {
            SCOPED_TRACE (testing::Message() << typeName (pair.from.type) << " " << pair.from.freq << "/" << pair.to.freq << " Hz Q "
                                             << pair.from.q << "/" << pair.to.q << " every " << period);
            const auto storm = render (noise, period, [&] (int i) { return i % 2 == 0 ? pair.from : pair.to; });
            EXPECT_LE (peakDb (storm, 0), bound);
        }
    }
}

// Every parameter but bypass and the processing mode moved to a random
// value before every block of 1 to 64 samples, for two seconds from a
// fixed seed, in Zero Latency and Natural Phase: every output sample is
// finite.
TEST (AutomationBounds, RandomStormsOfEveryParameterStayFinite)
{
    constexpr int length = 96000;
    const PinkNoise noise (length, 5);
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        TestProcessor t (fs, 64);
        t.set (ParamIDs::processingMode, seed == 2 ? 1.0f : 0.0f);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_int_distribution<int> blockLength (1, 64);
        std::vector<juce::RangedAudioParameter*> moving;
        for (auto* parameter : t.processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->paramID != ParamIDs::bypass && ranged->paramID != ParamIDs::processingMode)
                    moving.push_back (ranged);

        std::vector<float> left = noise.left, right = noise.right;
        juce::MidiBuffer midi;
        for (int start = 0, n = 0; start < length; start += n)
        {
            for (auto* parameter : moving)
                parameter->setValueNotifyingHost (unit (random));
            n = std::min (blockLength (random), length - start);
            float* channels[] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            t.processor->processBlock (buffer, midi);
        }
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
    }
}

// The editor redraws when a band's settings change, not when a glide ends:
// what it is shown during a glide is where the band is going.
TEST (AutomationBounds, TheEditorIsShownTheSettingsAGlideGoesTo)
{
    const PinkNoise noise (2048, 3);
    TestProcessor t (fs, 512);
    t.setBand (0, "enabled", 1.0f);
    apply (t, { FilterType::Bell, 100.0f, 12.0f, 2.0f });
    juce::AudioBuffer<float> first (2, 1024);
    for (int n = 0; n < 1024; ++n)
    {
        first.setSample (0, n, noise.left[static_cast<size_t> (n)]);
        first.setSample (1, n, noise.right[static_cast<size_t> (n)]);
    }
    t.process (first);
    apply (t, { FilterType::Bell, 8000.0f, -6.0f, 2.0f });
    juce::AudioBuffer<float> second (2, 512);
    second.clear();
    second.setSample (0, 0, 0.5f);
    t.process (second);

    const auto& band = t.processor->bands[0];
    ASSERT_TRUE (band.designGliding);
    BiquadSection expected;
    designBandSection (expected, band.settings, fs, 0, designFrequency (band.settings.freq, fs), effectiveQ (band.settings),
                       band.settings.gain);
    const auto& shown = t.processor->readBandSnapshot (0).sections[0];
    EXPECT_EQ (shown.b0, expected.tb0);
    EXPECT_EQ (shown.a1, expected.ta1);
    EXPECT_EQ (shown.a2, expected.ta2);
}
