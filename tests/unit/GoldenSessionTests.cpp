#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// A fixed pseudo-random session: noise on the main and side-chain inputs,
// every band type, slope family, placement, dynamics mode, saturation style
// and the analog option in use, parameters moving every 100 ms, blocks of
// uneven sizes, and each processing mode in turn. Its output is the
// engine's, sample for sample: refactoring the DSP must leave it identical.
struct GoldenSession
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int maxBlock = 512;
    static constexpr int segmentLength = 4800;
    static constexpr int segmentsPerMode = 12;

    GoldenSession()
    {
        auto layout = tp.processor->getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (tp.processor->setBusesLayout (layout));
        tp.processor->prepareToPlay (sampleRate, maxBlock);
        configureEveryKind();
    }

    // xorshift64*: the same numbers on every platform and library.
    std::uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }

    float uniform() { return float (next() >> 40) / float (1 << 24); }

    void configureEveryKind()
    {
        for (int b = 0; b < 24; ++b)
        {
            tp.setBand (b, "enabled", 1.0f);
            tp.setBand (b, "type", float (b % 10));
            tp.setBand (b, "freq", 30.0f * std::pow (600.0f, float (b) / 23.0f));
            tp.setBand (b, "gain", float ((b * 7) % 25) - 12.0f);
            tp.setBand (b, "q", 0.3f + 0.25f * float (b % 7));
            tp.setBand (b, "slope", float ((b * 3) % 16));
            tp.setBand (b, "placement", float (b % 5));
            tp.setBand (b, "dynmode", float (b % 3));
            tp.setBand (b, "dynrange", b % 2 == 0 ? -9.0f : 6.0f);
            tp.setBand (b, "dynthresh", -30.0f);
            tp.setBand (b, "dynattack", 2.0f + float (b));
            tp.setBand (b, "dynrelease", 40.0f + 10.0f * float (b));
            tp.setBand (b, "dynextsc", b % 4 == 1 ? 1.0f : 0.0f);
            tp.setBand (b, "scfilter", b % 6 == 2 ? 1.0f : 0.0f);
            tp.setBand (b, "scflo", 100.0f);
            tp.setBand (b, "scfhi", 5000.0f);
            tp.setBand (b, "gainq", b % 5 == 3 ? 1.0f : 0.0f);
            tp.setBand (b, "analog", b % 4 == 0 ? 1.0f : 0.0f);
            tp.setBand (b, "anatten", float (b % 3) * 4.0f);
            tp.setBand (b, "sat", b % 3 == 1 ? 1.0f : 0.0f);
            tp.setBand (b, "satdrive", 6.0f + float (b % 4) * 3.0f);
            tp.setBand (b, "satmix", 60.0f);
            tp.setBand (b, "satstyle", float (b % 3));
        }
        tp.set (ParamIDs::autoGain, 1.0f);
        tp.set (ParamIDs::outputPan, 0.2f);
    }

    // A handful of random parameter moves, some large enough to glide.
    void moveParameters()
    {
        for (int i = 0; i < 8; ++i)
        {
            const int band = int (next() % 24);
            const auto* suffix = ParamIDs::bandSuffixes[next() % ParamIDs::bandSuffixes.size()];
            if (std::strcmp (suffix, "enabled") == 0)
                continue;
            tp.setBand (band, suffix,
                        tp.processor->parameters.getParameter (ParamIDs::bandParamId (band, suffix))->convertFrom0to1 (uniform()));
        }
        const char* globals[] { ParamIDs::outputGain, ParamIDs::gainScale, ParamIDs::outputPan, ParamIDs::panMode, ParamIDs::phaseInvert };
        auto* p = tp.processor->parameters.getParameter (globals[next() % 5]);
        p->setValueNotifyingHost (uniform());
    }

    // One FNV-1a hash of the output's bits per processing mode.
    std::array<std::uint64_t, 3> run()
    {
        static constexpr int blockSizes[] { 512, 37, 256, 1, 129, 480, 64, 300 };
        juce::AudioBuffer<float> buffer (4, maxBlock);
        juce::MidiBuffer midi;
        size_t blockIndex = 0;
        std::array<std::uint64_t, 3> hashes {};

        for (int mode = 0; mode < 3; ++mode)
        {
            auto& hash = hashes[size_t (mode)];
            hash = 14695981039346656037ULL;
            tp.set (ParamIDs::processingMode, float (mode));
            for (int segment = 0; segment < segmentsPerMode; ++segment)
            {
                moveParameters();
                for (int done = 0; done < segmentLength;)
                {
                    const int n = std::min (blockSizes[blockIndex++ % std::size (blockSizes)], segmentLength - done);
                    buffer.setSize (4, n, false, false, true);
                    for (int ch = 0; ch < 4; ++ch)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample (ch, i, (uniform() - 0.5f) * (ch < 2 ? 0.8f : 1.6f));
                    tp.processor->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                        {
                            std::uint32_t bits;
                            const float y = buffer.getSample (ch, i);
                            energy[size_t (mode)] += double (y) * y;
                            std::memcpy (&bits, &y, sizeof bits);
                            for (int byte = 0; byte < 4; ++byte)
                                hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ULL;
                        }
                    done += n;
                }
            }
        }
        return hashes;
    }

    TestProcessor tp { sampleRate, maxBlock };
    std::array<double, 3> energy {};
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
};
} // namespace

TEST (GoldenSession, OutputIsUnchanged)
{
    GoldenSession session;
    const auto hashes = session.run();
    const std::array<std::uint64_t, 3> expected { 0x51d1ef9d6e0d6802ULL, 0xf69b19de7f475736ULL, 0xdb8ab36ab00d8294ULL };
    for (size_t mode = 0; mode < 3; ++mode)
    {
        // A hash of silence or of NaNs would pin nothing worth keeping.
        const double rms = std::sqrt (session.energy[mode] / (2.0 * GoldenSession::segmentLength * GoldenSession::segmentsPerMode));
        EXPECT_TRUE (rms > 1e-3 && rms < 10.0) << "processing mode " << mode << ": output RMS " << rms;
        EXPECT_EQ (hashes[mode], expected[mode]) << "processing mode " << mode << std::hex << ": output hash 0x" << hashes[mode];
    }

    GoldenSession again;
    EXPECT_EQ (again.run(), hashes) << "the same session ran twice must give the same output";
}
