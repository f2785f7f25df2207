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
            // Cuts at the ends of the range, so that the output keeps most of the spectrum.
            const int type = b == 16 ? 0 : b % 10; // one Band Pass: two would leave little between them
            const float spread = 30.0f * std::pow (600.0f, float (b) / 23.0f);
            tp.setBand (b, "enabled", 1.0f);
            tp.setBand (b, "type", float (type));
            tp.setBand (b, "freq",
                        type == 2   ? 20.0f + float (b)
                        : type == 4 ? 19000.0f - 100.0f * float (b)
                        : type == 6 ? 1000.0f
                                    : spread);
            tp.setBand (b, "gain", float ((b * 7) % 25) - 12.0f);
            tp.setBand (b, "q", type == 6 ? 0.05f : 0.3f + 0.25f * float (b % 7));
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
            // Every kind stays in use, and no cut or band-pass moves over the spectrum.
            const bool narrowing = band % 10 == 2 || band % 10 == 4 || band == 6;
            if (std::strcmp (suffix, "enabled") == 0 || std::strcmp (suffix, "type") == 0
                || (narrowing && (std::strcmp (suffix, "freq") == 0 || std::strcmp (suffix, "q") == 0)))
                continue;
            tp.setBand (band, suffix,
                        tp.processor->parameters.getParameter (ParamIDs::bandParamId (band, suffix))->convertFrom0to1 (uniform()));
        }
        const char* globals[] { ParamIDs::outputGain, ParamIDs::gainScale, ParamIDs::outputPan, ParamIDs::panMode, ParamIDs::phaseInvert };
        auto* p = tp.processor->parameters.getParameter (globals[next() % 5]);
        p->setValueNotifyingHost (uniform());
    }

    // Runs the session; one FNV-1a hash of the output's bits per processing mode.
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
                            segmentEnergy[size_t (mode)][size_t (segment)][size_t (ch)] += double (y) * y;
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
    // Sums of squares per mode, segment and output channel.
    std::array<std::array<std::array<double, 2>, segmentsPerMode>, 3> segmentEnergy {};

    double rms (int mode, int segment, int channel) const
    {
        return std::sqrt (segmentEnergy[size_t (mode)][size_t (segment)][size_t (channel)] / segmentLength);
    }
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
};
} // namespace

// Zero Latency and Natural Phase: the output's bits.
TEST (GoldenSession, BandChainOutputIsUnchanged)
{
    GoldenSession session;
    const auto hashes = session.run();
    const std::array<std::uint64_t, 2> expected { 0xe800e36a8b751251ULL, 0xaf70d8cca73d62f2ULL };
    for (int mode = 0; mode < 2; ++mode)
    {
        // A hash of silence or of NaNs would pin nothing worth keeping.
        for (int segment = 0; segment < GoldenSession::segmentsPerMode; ++segment)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (session.rms (mode, segment, ch) > 1e-4 && session.rms (mode, segment, ch) < 1000.0)
                    << "mode " << mode << ", segment " << segment << ", channel " << ch << ": RMS " << session.rms (mode, segment, ch);
        EXPECT_EQ (hashes[size_t (mode)], expected[size_t (mode)])
            << "processing mode " << mode << std::hex << ": output hash 0x" << hashes[size_t (mode)];
    }

    GoldenSession again;
    EXPECT_EQ (again.run(), hashes) << "the same session ran twice must give the same output";
}

// Linear Phase runs its FFTs on plans measured when the product is built, and
// another plan rounds differently: its output is pinned by the level of every
// segment and channel, within what FFT rounding can move.
TEST (GoldenSession, LinearPhaseOutputIsUnchanged)
{
    GoldenSession session;
    session.run();
    const double expected[GoldenSession::segmentsPerMode][2] {
        { 0.618347791964, 0.632022790105 },     { 0.453185922981, 0.948424507354 },    { 0.0022314377805, 0.00427421527403 },
        { 0.00420024012703, 0.00803038977233 }, { 0.00617056871482, 0.0127164564015 }, { 0.0176021843239, 0.00581920138291 },
        { 0.0199039694861, 0.00655803092267 },  { 0.01690266957, 0.0098755731108 },    { 0.0161314491757, 0.012495921224 },
        { 0.0171435053607, 0.0129614293113 },   { 0.0124602438079, 0.00995500787774 }, { 0.00569165838887, 0.00436406875213 },
    };
    for (int segment = 0; segment < GoldenSession::segmentsPerMode; ++segment)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (session.rms (2, segment, ch), expected[segment][ch], 1e-6 * expected[segment][ch] + 1e-9)
                << "segment " << segment << ", channel " << ch;
}
