// The band chain measured through processBlock against closed forms
// written here independently of the design code.
#include "PlacedBand.h"
#include "dsp/DynamicBellPair.h"
#include "dsp/FilterDesign.h"
#include "dsp/InstructionSet.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace
{
using cd = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

// Owns a processor and drives it through its parameters and processBlock. The constructor body
// prepares the processor, so a Rig is ready for settings and audio as soon as it exists. State
// carries over between calls to run, which tests use to settle fades and glides or to change
// settings in mid-stream.
struct Rig
{
    explicit Rig (double sampleRate = 48000.0, int blockSize = 512) :
        fs (sampleRate),
        block (blockSize)
    {
        processor->prepareToPlay (fs, block);
    }

    // Goes through the normalised 0 to 1 value, so the parameter's own range limits and snaps the
    // number. What is stored can differ slightly from plain, and for that reason tests read the
    // setting back with value() before computing a reference. The id must belong to an existing
    // parameter.
    void set (const juce::String& id, double plain)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (static_cast<float> (plain)));
    }

    void band (int i, const char* suffix, double plain) { set (ParamIDs::bandParamId (i, suffix), plain); }
    double value (int i, const char* suffix) const
    {
        return processor->parameters.getRawParameterValue (ParamIDs::bandParamId (i, suffix))->load();
    }

    // Processes the two channels in place, block by block.
    void run (std::vector<float>& left, std::vector<float>& right)
    {
        juce::MidiBuffer midi;
        // The length comes from left alone, so right must be at least as long. The last block may
        // be short: 1024 samples at a block of 333 run as 333, 333, 333 and 25.
        for (size_t start = 0; start < left.size(); start += static_cast<size_t> (block))
        {
            const int n = static_cast<int> (std::min (left.size() - start, static_cast<size_t> (block)));
            // The buffer only refers to these pointers and owns no samples, so processBlock writes
            // its output straight into the caller's vectors.
            float* channels[] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            processor->processBlock (buffer, midi);
        }
    }

    // After one silent block, so that any glide to new settings is over.
    std::vector<float> impulseResponse (size_t length, bool rightChannel = false)
    {
        std::vector<float> silenceLeft (static_cast<size_t> (block), 0.0f), silenceRight (static_cast<size_t> (block), 0.0f);
        run (silenceLeft, silenceRight);
        // The impulse starts a fresh block and sits in one channel only. The length must be enough
        // for the response to die away, because whatever is cut off is missing from the later
        // transform.
        std::vector<float> left (length, 0.0f), right (length, 0.0f);
        (rightChannel ? right : left)[0] = 1.0f;
        run (left, right);
        return rightChannel ? right : left;
    }

    std::unique_ptr<QuorvelEQAudioProcessor> processor = std::make_unique<QuorvelEQAudioProcessor>();
    double fs;
    int block;
};

// Evaluates the transform sum at one frequency, which need not fall on an FFT bin. The phase
// factor w advances by one multiplication per sample.
double dftMagnitude (const std::vector<float>& h, double f, double fs)
{
    cd sum = 0.0, rot = std::polar (1.0, -2.0 * pi * f / fs), w = 1.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += static_cast<double> (h[n]) * w;
        // Repeated multiplication lets rounding errors in w grow, so every 1024 samples it is
        // computed afresh. At n = 1023 it is set to the phase of sample 1024, the next one used.
        if (n % 1024 == 1023)
            w = std::polar (1.0, -2.0 * pi * f / fs * static_cast<double> (n + 1));
        else
            w *= rot;
    }
    return std::abs (sum);
}

double dB (double x) { return 20.0 * std::log10 (x); }

// s of the bilinear transform prewarped at f0, at the frequency f.
cd bilinearS (double f, double f0, double fs) { return cd (0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs)); }

// At the centre s = j, so s * s + 1 vanishes and the ratio is (a / q) / (1 / (a * q)) = a * a,
// which is the full gain whatever q is. For 12 dB, a is about 1.995 and a * a about 3.98.
cd peak (cd s, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
}
// At s = 0 this gives a * a, the full gain, and far above the corner it tends to 1. At s = j
// numerator and denominator have equal magnitude, which leaves a: half the gain in dB at the
// corner frequency.
cd lowShelf (cd s, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0), k = std::sqrt (a) / q;
    return a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
}
// The mirror image of lowShelf: 1 at s = 0, a * a far above the corner and again half the gain in
// dB at the corner.
cd highShelf (cd s, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0), k = std::sqrt (a) / q;
    return a * (a * s * s + k * s + 1.0) / (s * s + k * s + a);
}

// x is the ratio of the prewarped frequencies, inverted for a high pass so that it grows into the
// stop band in both families. At f = fc it is 1 and the result is 1 / sqrt (2), whatever the
// order.
double butterworth (double f, double fc, double fs, int order, bool highPass)
{
    double x = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
    if (highPass)
        x = 1.0 / x;
    return 1.0 / std::sqrt (1.0 + std::pow (x, 2.0 * order));
}

// Tests fill this by position, so the order of the fields matters. The type numbers, as the tests
// pair them with references, are 0 Bell, 1 Low Shelf, 2 Low Cut, 3 High Shelf, 4 High Cut, 5
// Notch, 6 Band Pass, 7 Tilt Shelf, 8 Flat Tilt and 9 All Pass.
struct BandSetup
{
    int type;
    double freq, gain, q;
    // An index into the slope choices, not dB per octave. 5 is the second-order cut in
    // ButterworthCutsOfEveryOrder.
    int slope = 5;
    bool analog = false;
    double atten = 0.0;
};

// Sets only these eight parameters. Placement, dynamics and saturation keep what they had, so a
// test that needs them sets them separately.
void configure (Rig& rig, int i, const BandSetup& b)
{
    rig.band (i, "enabled", 1);
    rig.band (i, "type", b.type);
    rig.band (i, "freq", b.freq);
    rig.band (i, "gain", b.gain);
    rig.band (i, "q", b.q);
    rig.band (i, "slope", b.slope);
    rig.band (i, "analog", b.analog ? 1 : 0);
    rig.band (i, "anatten", b.atten);
}

// The fixed seed makes each signal repeatable. Callers give left and right different seeds so that
// neither their sum nor their difference is silent.
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> x (length);
    for (auto& v : x)
        v = d (gen);
    return x;
}
} // namespace

// Shapes against their analog prototypes through the prewarped bilinear
// transform; the reference ignores gain for Notch, Band Pass and All Pass.
TEST (BandChainResponse, ShapesMatchTheirBilinearPrototypes)
{
    using Ref = std::function<cd (cd s, double f, double fs, double g, double q)>;
    struct Case
    {
        const char* name;
        BandSetup band;
        Ref reference;
    };

    // Several references hold limits that the settings overstep. The Tilt Shelf's Q of 0.2 is
    // raised to 0.4. The analog Bell's attenuation of 30 stops at 24 dB and its Q is multiplied by
    // 1.5. The analog shelves' Q of 2 and 0.2 become 1.2 and 0.35. A tilt of 10 dB is a low shelf
    // of -5 dB times a high shelf of +5 dB. The analog cases' extra high shelf has its own corner,
    // so it needs its own prewarped s rather than the one passed in.
    const std::vector<Case> cases {
        { "Bell +12", { 0, 1000, 12, 1 }, [] (cd s, double, double, double g, double q) { return peak (s, g, q); } },
        { "Bell -9 narrow", { 0, 3000, -9, 4 }, [] (cd s, double, double, double g, double q) { return peak (s, g, q); } },
        { "Low Shelf +6", { 1, 300, 6, 0.7 }, [] (cd s, double, double, double g, double q) { return lowShelf (s, g, q); } },
        { "High Shelf -8", { 3, 5000, -8, 1.5 }, [] (cd s, double, double, double g, double q) { return highShelf (s, g, q); } },
        { "Notch", { 5, 1000, 12, 2 }, [] (cd s, double, double, double, double q) { return (s * s + 1.0) / (s * s + s / q + 1.0); } },
        { "Band Pass", { 6, 2000, -12, 3 }, [] (cd s, double, double, double, double q) { return (s / q) / (s * s + s / q + 1.0); } },
        { "All Pass",
          { 9, 700, 9, 0.5 },
          [] (cd s, double, double, double, double q) { return (s * s - s / q + 1.0) / (s * s + s / q + 1.0); } },
        { "Tilt Shelf, Q below 0.4",
          { 7, 1000, 10, 0.2 },
          [] (cd s, double, double, double g, double) { return lowShelf (s, -g / 2, 0.4) * highShelf (s, g / 2, 0.4); } },
        { "Flat Tilt ignores Q",
          { 8, 1000, -10, 3 },
          [] (cd s, double, double, double g, double) { return lowShelf (s, -g / 2, 0.5) * highShelf (s, g / 2, 0.5); } },
        { "analog Bell, anatten over 24",
          { 0, 1000, 12, 1, 5, true, 30 },
          [] (cd s, double f, double fs, double g, double q)
          { return peak (s, g, q * 1.5) * highShelf (bilinearS (f, 2000, fs), -24, 0.7); } },
        { "analog Low Shelf",
          { 1, 200, 8, 2, 5, true, 6 },
          [] (cd s, double f, double fs, double g, double) { return lowShelf (s, g, 1.2) * highShelf (bilinearS (f, 250, fs), -6, 0.8); } },
        { "analog High Shelf",
          { 3, 4000, -6, 0.2, 5, true, 12 },
          [] (cd s, double f, double fs, double g, double)
          { return highShelf (s, g, 0.35) * highShelf (bilinearS (f, 8000, fs), -12, 0.7); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        configure (rig, 3, c.band);
        const auto h = rig.impulseResponse (16384);
        // The reference uses the stored values, not those in the case, since the parameter may
        // have rounded them.
        const double f0 = rig.value (3, "freq"), g = rig.value (3, "gain"), q = rig.value (3, "q");

        // About four points per octave. The grid steps over 1000 Hz, from about 918 to 1093 Hz, so
        // the Notch is never measured at its zero, where the level in dB has no finite value.
        for (double f = 20.0; f < 20000.0; f *= 1.19)
        {
            const double expected = std::abs (c.reference (bilinearS (f, f0, rig.fs), f, rig.fs, g, q));
            EXPECT_NEAR (dB (dftMagnitude (h, f, rig.fs)), dB (expected), 0.01) << f << " Hz";
        }
    }
}

TEST (BandChainResponse, BellsAndShelvesReachTheirGainAtTheirFrequency)
{
    // The first two reach their gain at the centre whatever their Q. The third is a Tilt Shelf of
    // 0 dB, which must leave 1000 Hz at 0 dB.
    for (const auto& b : { BandSetup { 0, 1000, 12, 1 }, BandSetup { 0, 1000, -18, 6 }, BandSetup { 7, 1000, 0, 1 } })
    {
        Rig rig;
        configure (rig, 0, b);
        EXPECT_NEAR (dB (dftMagnitude (rig.impulseResponse (16384), 1000.0, rig.fs)), b.gain, 0.01);
    }
}

// Every Butterworth order, both families, with a Q that must be ignored; the
// closed form also fixes the 6n dB/oct fall past the corner.
TEST (BandChainResponse, ButterworthCutsOfEveryOrder)
{
    // Pairs of slope index and filter order. The indices below 4 are the fractional slopes and 15
    // is the brickwall, each with its own test.
    const std::vector<std::pair<int, int>> slopes { { 4, 1 },  { 5, 2 },  { 6, 3 },   { 7, 4 },   { 8, 5 },  { 9, 6 },
                                                    { 10, 7 }, { 11, 8 }, { 12, 10 }, { 13, 12 }, { 14, 16 } };
    for (const bool highPass : { false, true })
        for (const auto& [slope, order] : slopes)
        {
            SCOPED_TRACE (testing::Message() << (highPass ? "Low Cut" : "High Cut") << " order " << order);
            Rig rig;
            configure (rig, 7, { highPass ? 2 : 4, 1000, 6, 7.5, slope });
            const auto h = rig.impulseResponse (32768);

            // Every order passes through 1 / sqrt (2), or -3.0103 dB, at the corner, so one number
            // serves all of them.
            EXPECT_NEAR (dB (dftMagnitude (h, 1000.0, rig.fs)), -3.0103, 0.01);
            for (double f = 30.0; f < 20000.0; f *= 1.25)
            {
                const double expected = dB (butterworth (f, 1000.0, rig.fs, order, highPass));
                // Far down in the stop band the rounding of the float output becomes too large a
                // part of the level for a tolerance of 0.02 dB. Order 16 is already at about -96
                // dB at x = 2, so its checks end within about an octave of the corner.
                if (expected > -90.0)
                {
                    EXPECT_NEAR (dB (dftMagnitude (h, f, rig.fs)), expected, 0.02) << f << " Hz";
                }
            }
        }
}

TEST (BandChainResponse, BrickwallEdgesAt48And96kHz)
{
    for (const double fs : { 48000.0, 96000.0 })
        for (const bool highPass : { false, true })
        {
            SCOPED_TRACE (testing::Message() << fs << (highPass ? " Low Cut" : " High Cut"));
            Rig rig (fs);
            configure (rig, 0, { highPass ? 2 : 4, 2000, 0, 4, 15 });
            // Such steep edges ring for a long time, so this response is longer than the others.
            const auto h = rig.impulseResponse (65536);
            const double f0 = rig.value (0, "freq");

            // Analog frequency ratio x (1 = the edge) to a frequency of this design.
            const auto at = [&] (double x)
            {
                // Undoes the prewarped bilinear transform. Growing x leads into the stop band for
                // both families: upwards in frequency for a High Cut, downwards for a Low Cut.
                // With f0 = 2000 and fs = 48000, x = 1 gives 2000 Hz, while x = 1.082 gives about
                // 2162 Hz for the High Cut and 1850 Hz for the Low Cut.
                const double t = std::tan (pi * f0 / fs);
                return fs / pi * std::atan (highPass ? t / x : t * x);
            };

            // The pass band up to and including the edge. The ripple must lie between 0 and -0.1
            // dB, with 0.001 dB of slack on either side.
            for (double x = 0.01; x <= 1.0; x *= 1.02)
            {
                const double m = dB (dftMagnitude (h, at (x), fs));
                EXPECT_LE (m, 0.001);
                EXPECT_GE (m, -0.101);
            }
            EXPECT_NEAR (dB (dftMagnitude (h, at (1.0043), fs)), -3.0, 0.1);
            // The float output puts a noise floor near -140 dB under the
            // measurement, so the processed bound is -119.5 dB; the band's own
            // coefficients, evaluated here in double, must stay under -120 dB.
            const auto& cascade = rig.processor->bands[0].mainLeft;
            // The stop band starts at x = 1.082. A High Cut's frequencies climb towards half the
            // sample rate and a Low Cut's fall towards 0, so one of the two bounds ends the loop
            // in each case.
            for (double x = 1.082; at (x) < 0.499 * fs && at (x) > 5.0; x *= 1.01)
            {
                const cd z = std::polar (1.0, 2.0 * pi * at (x) / fs);
                cd response = 1.0;
                // The sections run in series, so their responses multiply. Numerator and
                // denominator are both multiplied by z * z, which leaves the ratio unchanged and
                // avoids negative powers.
                for (const auto& s : cascade)
                    response *= (s.tb0 * z * z + s.tb1 * z + s.tb2) / (z * z + s.ta1 * z + s.ta2);
                EXPECT_LT (dB (std::abs (response)), -120.0) << at (x) << " Hz";
                EXPECT_LT (dB (dftMagnitude (h, at (x), fs)), -119.5) << at (x) << " Hz";
            }
        }
}

// The five stages of 8c dB (c = slope / 6) are spread over two decades around
// the middle stage: about the slope per octave there, evenly.
TEST (BandChainResponse, FractionalSlopesFallEvenlyOverTwoDecades)
{
    for (const bool highPass : { false, true })
        for (const int slope : { 1, 2, 3 })
        {
            const double perOctave = 1.5 * slope;
            SCOPED_TRACE (testing::Message() << (highPass ? "Low Cut " : "High Cut ") << perOctave);
            Rig rig;
            // The corner is chosen per family so that the whole spread stays well inside the
            // measurable range.
            const double f0 = highPass ? 1000.0 : 100.0;
            configure (rig, 0, { highPass ? 2 : 4, f0, 0, 1, slope });
            const auto h = rig.impulseResponse (65536);
            const auto level = [&] (double f) { return dB (dftMagnitude (h, f, rig.fs)); };

            const double c = perOctave / 6.0;
            // The stages reach from middle / 10 to middle * 10. For slopes 1, 2 and 3, c is 0.25,
            // 0.5 and 0.75, which puts the middle at 250, 500 and 750 Hz for the High Cut and at
            // 400, 200 and about 133 Hz for the Low Cut.
            const double middle = (highPass ? f0 / (100.0 * c) : f0 * c) * 10.0;
            // Two decades are about 6.64 octaves. With c = 0.25 the five stages of 2 dB make 10
            // dB, or about 1.5 dB per octave.
            EXPECT_NEAR (std::abs (level (middle / 10.0) - level (middle * 10.0)) / std::log2 (100.0), perOctave, 0.15 * perOctave);
            // Four octave steps, starting at 1/3, 2/3, 4/3 and 8/3 of the middle, show that the
            // fall is even and not only right on average.
            for (double f = middle / 3.0; f < middle * 3.0; f *= 2.0)
                EXPECT_NEAR (std::abs (level (f) - level (2.0 * f)), perOctave, 0.2 * perOctave) << f << " Hz";
        }
}

// A 20 kHz band at 32 kHz is designed at 0.49 fs.
TEST (BandChainResponse, FrequencyAboveTheLimitIsDesignedAtTheLimit)
{
    Rig rig (32000.0);
    configure (rig, 0, { 0, 20000, 12, 1 });
    const auto h = rig.impulseResponse (16384);
    // 0.49 times 32000 is 15680 Hz, so the reference is centred there although the parameter holds
    // 20000. The sweep stays below half the sample rate, 16000 Hz.
    for (double f = 100.0; f < 15900.0; f *= 1.3)
        EXPECT_NEAR (dB (dftMagnitude (h, f, rig.fs)), dB (std::abs (peak (bilinearS (f, 15680.0, rig.fs), 12.0, 1.0))), 0.01);
}

TEST (BandChainPlacement, OnlyThePlacedComponentChanges)
{
    const size_t length = 4096;
    const auto inLeft = noise (length, 1), inRight = noise (length, 2);

    for (const int placement : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (placement);
        Rig rig;
        // Halving a float loses no bits, so the channel that the band must not touch can be
        // compared exactly below.
        rig.set (ParamIDs::gainScale, 0.5);
        configure (rig, 0, { 0, 1000, 12, 1 });
        rig.band (0, "placement", placement);
        auto left = inLeft, right = inRight;
        rig.run (left, right);

        double changed = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            // What the chain receives, and so what an untouched component must still hold.
            // Placements 1 to 4 act on left, right, half the sum and half the difference. The last
            // two allow 1e-7 for rounding on the way to sum and difference and back.
            const double l = 0.5 * inLeft[n], r = 0.5 * inRight[n];
            switch (placement)
            {
                case 1:
                    ASSERT_EQ (right[n], static_cast<float> (r));
                    changed += std::abs (left[n] - l);
                    break;
                case 2:
                    ASSERT_EQ (left[n], static_cast<float> (l));
                    changed += std::abs (right[n] - r);
                    break;
                case 3:
                    ASSERT_NEAR ((left[n] - right[n]) * 0.5, (l - r) * 0.5, 1.0e-7);
                    changed += std::abs ((left[n] + right[n]) * 0.5 - (l + r) * 0.5);
                    break;
                default:
                    ASSERT_NEAR ((left[n] + right[n]) * 0.5, (l + r) * 0.5, 1.0e-7);
                    changed += std::abs ((left[n] - right[n]) * 0.5 - (l - r) * 0.5);
                    break;
            }
        }
        // Shows that the band did act on its own component. Without this, a band that did nothing
        // would pass the checks above.
        EXPECT_GT (changed / length, 0.01);
    }
}

// The fast runs of plain bands against the chain written out sample by
// sample on copies of the same bands, with gliding, every placement, multi-
// section cuts, disabled bands and a band whose saturation breaks the run.
// Two rounds of 1024 samples through the processor, compared with copies
// of its bands run sample by sample with Band::process; the second round
// glides to new frequencies and gains.
void expectSampleBySampleChain (Rig& rig)
{
    auto left = noise (2048, 3), right = noise (2048, 4);
    std::vector<float> expectedLeft, expectedRight;

    for (size_t round = 0; round < 2; ++round)
    {
        const auto from = static_cast<std::ptrdiff_t> (round * 1024), to = from + 1024;
        auto l = std::vector<float> (left.begin() + from, left.begin() + to);
        auto r = std::vector<float> (right.begin() + from, right.begin() + to);

        // Settle the parameters into the bands, then copy them as the reference.
        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        // A block of no samples takes over the parameters without advancing any audio. The copy
        // has to come after it and before rig.run, so that both sides start from the same settings
        // and state.
        rig.processor->processBlock (empty, midi);
        auto reference = rig.processor->bands;
        const double gs = rig.processor->parameters.getRawParameterValue (ParamIDs::gainScale)->load();

        const int block = rig.block;
        for (size_t n = 0, runEnd = 0; n < l.size(); ++n)
        {
            const int inBlock = static_cast<int> (n) % block;
            // startChainRun has to be called on the copies at each block start and wherever the
            // previous run ended, with no more samples than the block has left. Both sides count
            // blocks from the start of the round, so with a block of 333 they begin at 0, 333, 666
            // and 999, the last with 25 samples.
            if (inBlock == 0 || n == runEnd)
                runEnd = n + static_cast<size_t> (startChainRun (reference, std::min (block - inBlock, static_cast<int> (l.size() - n))));
            // The chain works in double from the gain scale to the last band and is rounded to
            // float once at the end. Rounding anywhere else would break the exact comparison
            // below.
            double x = gs * l[n], y = gs * r[n];
            for (auto& band : reference)
            {
                if (! band.settings.enabled)
                    continue;
                processPlaced (band, x, y);
            }
            expectedLeft.push_back (static_cast<float> (x));
            expectedRight.push_back (static_cast<float> (y));
        }

        rig.run (l, r);
        for (size_t n = 0; n < l.size(); ++n)
        {
            ASSERT_EQ (l[n], expectedLeft[round * 1024 + n]) << n;
            ASSERT_EQ (r[n], expectedRight[round * 1024 + n]) << n;
        }

        // Glide into the second round: new frequencies and gains.
        for (int i = 0; i < 24; ++i)
        {
            // These only change parameters. The empty block of the next round hands them to the
            // bands, and the glide then falls within that round's audio.
            rig.band (i, "freq", 80.0 * (i + 1));
            rig.band (i, "gain", -2.0 + (i % 5));
        }
    }
}

TEST (BandChainPlacement, RunsOfBandsEqualTheSampleBySampleChain)
{
    Rig rig (48000.0, 333); // odd block lengths too
    for (int i = 0; i < 24; ++i)
    {
        // The remainders have different periods, so type, gain and slope combine differently from
        // band to band. Slopes from 4 up give the cuts different section counts.
        configure (rig, i, { i % 10, 60.0 * (i + 1), 3.0 - (i % 7), 0.7 + 0.1 * i, 4 + i % 12 });
        // Every third band is placed, and those eight bands cover all five placements. The Stereo
        // bands between them form runs of varying length.
        rig.band (i, "placement", i % 3 == 0 ? i % 5 : 0);
        rig.band (i, "enabled", i % 6 != 5 ? 1 : 0);
    }
    rig.band (9, "sat", 1);
    rig.band (9, "satmix", 50);
    rig.set (ParamIDs::gainScale, 1.3);

    expectSampleBySampleChain (rig);
}

// Dynamic bands of every kind and placement, with saturation on some: the
// chunked band path against the per-sample one, redesigns included.
TEST (BandChainPlacement, DynamicBandsEqualTheSampleBySampleChain)
{
    Rig rig (48000.0, 333);
    // Indexed by i % 7, so the types drift against the patterns of placement, mode and saturation
    // below, whose periods are 5, 2 and 8.
    const int types[] = { 0, 1, 3, 7, 8, 0, 2 }; // Bell, shelves, tilts, a cut (no redesign)
    for (int i = 0; i < 24; ++i)
    {
        configure (rig, i, { types[i % 7], 50.0 * (i + 1), 4.0 - (i % 9), 0.6 + 0.1 * i, 5, i % 4 == 0 });
        rig.band (i, "placement", i % 5);
        rig.band (i, "dynmode", 1 + i % 2);
        rig.band (i, "dynrange", i % 3 == 0 ? 9.0 : -12.0);
        rig.band (i, "dynthresh", -30.0 + i);
        rig.band (i, "dynattack", 1.0 + i);
        rig.band (i, "dynrelease", 20.0 + 5.0 * i);
        rig.band (i, "scfilter", i % 6 == 1 ? 1 : 0);
        rig.band (i, "sat", i % 8 == 3 ? 1 : 0);
        rig.band (i, "satmix", 60);
    }
    expectSampleBySampleChain (rig);
}

// Stereo dynamic Bells run four by four, the rest two by two or alone, each
// band lagging the one before it: Auto and Manual lanes side by side, groups
// re-formed around a disabled band, an analog Bell and a band of zero range
// (runs of 6, 4, 3 and 8), blocks shorter than the lag, one sample shorter
// than the four lanes' pipeline (the longest chunk whose edges overlap) and
// longer, against Band::process.
TEST (BandChainPlacement, PairedDynamicBellsEqualTheSampleBySampleChain)
{
    for (const int block : { 1, 10, 27, 333 })
    {
        Rig rig (48000.0, block);
        for (int i = 0; i < 24; ++i)
        {
            configure (rig, i, { 0, 60.0 * (i + 1), 6.0 - (i % 13), 0.5 + 0.2 * (i % 5), 5, i == 11 });
            // Band 6 is disabled here, band 11 is analog and band 15 has zero range. That leaves
            // bands 0 to 5, 7 to 10, 12 to 14 and 16 to 23, the runs of 6, 4, 3 and 8.
            rig.band (i, "enabled", i != 6 ? 1 : 0);
            // The mode changes every two bands, so bands 0 to 3 have 1, 1, 2, 2 and a group of
            // four holds both modes.
            rig.band (i, "dynmode", 1 + (i / 2) % 2);
            rig.band (i, "dynrange", i == 15 ? 0.0 : i % 3 == 0 ? 15.0 : -20.0);
            rig.band (i, "dynthresh", -40.0 + 2.0 * i);
            rig.band (i, "dynattack", 0.5 + i);
            rig.band (i, "dynrelease", 5.0 + 3.0 * i);
        }
        expectSampleBySampleChain (rig);
        const auto& bands = rig.processor->bands;
        // Confirms that the bands meant for the grouped path qualify for it and that the analog
        // and zero-range bands do not. Otherwise the comparison could pass without the lanes ever
        // having run.
        EXPECT_TRUE (runsInDynamicBellPair (bands[0]) && runsInDynamicBellPair (bands[14]) && runsInDynamicBellPair (bands[23]));
        EXPECT_FALSE (runsInDynamicBellPair (bands[11]) || runsInDynamicBellPair (bands[15]));
    }
}

// Each build this processor can run, four bands at once and two, against
// Band::process, over two chunks of noise that swells from -70 dB to 0 dB
// and back through the knees.
TEST (BandChainPlacement, EveryBuildOfThePairEqualsBandProcess)
{
    std::vector<Band> bands (4);
    for (size_t i = 0; i < bands.size(); ++i)
    {
        Band::Params p;
        p.freq = 400.0 + 900.0 * static_cast<double> (i);
        p.gain = i % 3 == 0 ? 3.0 : -2.0;
        p.dynMode = i % 2 == 0 ? DynamicMode::Auto : DynamicMode::Manual;
        p.dynRange = i % 2 == 0 ? -15.0 : 12.0;
        p.dynThresh = -35.0 - 3.0 * static_cast<double> (i);
        bands[i].prepare (48000.0);
        bands[i].setSettings (p);
        // One silent sample puts the new settings to work before the check below. The lanes and
        // the reference are copied from these bands afterwards, so both start from the same state.
        double l = 0.0, r = 0.0;
        bands[i].process (l, r);
        ASSERT_TRUE (runsInDynamicBellPair (bands[i]));
    }

    // Two chunks, so that the state handed from one call to the next is tested too.
    const size_t n = 2 * Band::maxChunk;
    const auto noiseLeft = noise (n, 21), noiseRight = noise (n, 22);
    std::vector<double> inLeft (n), inRight (n);
    for (size_t j = 0; j < n; ++j)
    {
        // The sine runs through half a period: -70 dB at j = 0, -35 dB at a sixth of the length, 0
        // dB in the middle and back. The thresholds from -35 to -44 dB are thus crossed in both
        // directions.
        const double db = -70.0 + 70.0 * std::sin (3.14159265358979 * static_cast<double> (j) / static_cast<double> (n));
        inLeft[j] = std::pow (10.0, db / 20.0) * noiseLeft[j];
        inRight[j] = std::pow (10.0, db / 20.0) * noiseRight[j];
    }

    for (const int groupSize : { 2, 4 })
    {
        auto reference = bands;
        auto expectedLeft = inLeft, expectedRight = inRight;
        for (size_t j = 0; j < n; ++j)
            for (int k = 0; k < groupSize; ++k)
                reference[static_cast<size_t> (k)].process (expectedLeft[j], expectedRight[j]);

        for (const bool baseline : { false, true })
        {
            // The optional limits the hold to one pass of the loop: its destructor releases the
            // baseline before the next group size asks for the default build. It must be in place
            // before dynamicBellBuild is called, so that the trace names the build under test.
            std::optional<InstructionSet::ScopedBaseline> held;
            if (baseline)
                held.emplace();
            SCOPED_TRACE (testing::Message() << groupSize << " bands, build " << static_cast<int> (dynamicBellBuild (groupSize)));
            // Each build starts from fresh copies, since the previous one has advanced its own.
            auto lanes = bands;
            std::vector<Band*> group;
            for (int k = 0; k < groupSize; ++k)
                group.push_back (&lanes[static_cast<size_t> (k)]);
            auto left = inLeft, right = inRight;
            for (size_t from = 0; from < n; from += Band::maxChunk)
                processDynamicBells (group.data(), groupSize, left.data() + from, right.data() + from, Band::maxChunk);
            EXPECT_EQ (left, expectedLeft);
            EXPECT_EQ (right, expectedRight);
            for (int k = 0; k < groupSize; ++k)
                EXPECT_EQ (lanes[static_cast<size_t> (k)].dynamics.offset, reference[static_cast<size_t> (k)].dynamics.offset) << k;
        }
        // Band 1 is in both group sizes. An offset other than 0 shows that the dynamics were at
        // work, so the equal offsets above mean something.
        EXPECT_NE (reference[1].dynamics.offset, 0.0);
    }
}

TEST (BandChainPlacement, GainScaleScalesWhatTheBandsReceive)
{
    for (const double gs : { 0.0, 2.0 })
    {
        Rig rig;
        rig.set (ParamIDs::gainScale, gs);
        configure (rig, 0, { 4, 5000, 0, 1, 5 });
        const auto h = rig.impulseResponse (8192);
        // Compared as plain magnitudes, because a gain scale of 0 has no finite level in dB.
        EXPECT_NEAR (dftMagnitude (h, 500.0, rig.fs), gs * butterworth (500.0, 5000.0, rig.fs, 2, false), 1.0e-5);
    }
}

TEST (BandChainPlacement, DisabledBandHasNoEffectAtAll)
{
    Rig rig;
    configure (rig, 2, { 0, 1000, 12, 1 });
    // Everything set after this would be audible if the band ran, so an exact copy of the input
    // shows that filter, saturation and dynamics are all skipped.
    rig.band (2, "enabled", 0);
    rig.band (2, "sat", 1);
    rig.band (2, "satmix", 100);
    rig.band (2, "satdrive", 24);
    rig.band (2, "dynmode", 1);
    rig.band (2, "dynrange", 12);
    rig.band (2, "dynthresh", -60);
    const auto inLeft = noise (2048, 5), inRight = noise (2048, 6);
    auto left = inLeft, right = inRight;
    rig.run (left, right);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

TEST (BandChainPlacement, OneChannelSideChainFeedsHalfOfIt)
{
    QuorvelEQAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    // Input bus 1 is the side chain. Its layout is changed before prepareToPlay, so the processor
    // is prepared with the mono bus in place.
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 256);
    const auto setBand = [&processor] (const char* suffix, float v)
    {
        auto* p = processor.parameters.getParameter (ParamIDs::bandParamId (0, suffix));
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    setBand ("enabled", 1);
    setBand ("dynmode", 2);
    setBand ("dynextsc", 1);

    juce::AudioBuffer<float> buffer (3, 256);
    buffer.clear();
    // Channel 2 follows the two main channels and is the side chain. Only its last sample is set,
    // because the band still holds that one after the block: half of 0.8 is the 0.4 expected
    // below.
    buffer.getWritePointer (2)[255] = 0.8f;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (processor.bands[0].dynamics.externalSample, 0.4f * 1.0);
    EXPECT_TRUE (processor.bands[0].dynamics.externalActive);
}

TEST (BandChainRecovery, NonFiniteBurstIsForgottenAfterOneBlock)
{
    for (const float bad :
         { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        Rig rig;
        configure (rig, 0, { 0, 1000, 6, 1 });
        configure (rig, 1, { 4, 3000, 0, 1, 14 });
        configure (rig, 2, { 1, 200, 4, 1 });
        rig.band (2, "dynmode", 2);
        rig.band (2, "dynrange", 6);
        rig.band (2, "sat", 1);
        rig.band (2, "satmix", 100);
        rig.band (2, "placement", 3);
        // Four dynamic Bells that run together once they have had a block.
        for (const int b : { 3, 4, 5, 6 })
        {
            configure (rig, b, { 0, 500.0 * b, 3, 1 });
            rig.band (b, "dynmode", 1);
            rig.band (b, "dynrange", -6);
        }
        // Solo is on as well, so the bad sample also passes through the audition of the
        // eight-section cut.
        rig.processor->setSoloBand (1);

        auto warmLeft = noise (512, 5), warmRight = noise (512, 6);
        rig.run (warmLeft, warmRight);
        // Makes sure that the grouped path is in use before the bad sample arrives, so that its
        // recovery is covered too.
        for (const int b : { 3, 4, 5, 6 })
            ASSERT_TRUE (runsInDynamicBellPair (rig.processor->bands[static_cast<size_t> (b)])) << b;
        auto left = noise (512, 7), right = noise (512, 8);
        // One bad sample in one channel is enough: a recursive filter feeds its state back and
        // would stay non-finite for good unless it is reset. This block's own output is not
        // checked, only the next one.
        left[100] = bad;
        rig.run (left, right);

        auto nextLeft = noise (512, 9), nextRight = noise (512, 10);
        rig.run (nextLeft, nextRight);
        for (size_t n = 0; n < nextLeft.size(); ++n)
        {
            ASSERT_TRUE (std::isfinite (nextLeft[n]) && std::isfinite (nextRight[n])) << n;
        }
    }
}

// Solo with an All Pass band (the unfiltered input) and the band chain
// silenced by gainScale 0, so the output is the fade itself times the input.
TEST (BandChainSolo, FadesLinearlyOver10msAndSwitchesBandsInstantly)
{
    Rig rig (48000.0, 100);
    rig.set (ParamIDs::gainScale, 0.0);
    configure (rig, 4, { 9, 1000, 0, 1 });
    configure (rig, 5, { 0, 1000, 0, 1 });
    rig.band (5, "enabled", 0);

    // Opposite signs show that each channel is faded by itself and that they are not mixed.
    std::vector<float> left (1000, 1.0f), right (1000, -1.0f);
    // Sample n of the fade has the gain (n + 1) / 480: 1/480 at n = 0, 0.5 at n = 239 and 1 from n
    // = 479 on.
    rig.processor->setSoloBand (4);
    rig.run (left, right);
    // The all-pass's audition is the dry input; the fade is 480 samples at 48 kHz.
    EXPECT_NEAR (left[0], 1.0 / 480.0, 1.0e-6);
    EXPECT_NEAR (left[239], 0.5, 1.0e-6);
    EXPECT_NEAR (right[239], -0.5, 1.0e-6);
    EXPECT_NEAR (left[478], 479.0 / 480.0, 1.0e-6);
    for (size_t n = 480; n < left.size(); ++n)
        ASSERT_FLOAT_EQ (left[n], 1.0f);

    // Switching to a disabled band is silent from its first sample.
    std::vector<float> l2 (100, 1.0f), r2 (100, 1.0f);
    // The fade is already complete, so the change of band must not start another one.
    rig.processor->setSoloBand (5);
    rig.run (l2, r2);
    EXPECT_EQ (l2, std::vector<float> (100, 0.0f));

    // Back to band 4, then release: a 10 ms fade out to the (silent) chain.
    rig.processor->setSoloBand (4);
    std::vector<float> l3 (100, 1.0f), r3 (100, 1.0f);
    rig.run (l3, r3);
    EXPECT_EQ (l3, std::vector<float> (100, 1.0f));
    // On release the gain of sample n is (479 - n) / 480, which gives 0.5 at n = 239 and reaches 0
    // at n = 479.
    rig.processor->setSoloBand (-1);
    std::vector<float> l4 (600, 1.0f), r4 (600, 1.0f);
    rig.run (l4, r4);
    EXPECT_NEAR (l4[0], 479.0 / 480.0, 1.0e-6);
    EXPECT_NEAR (l4[239], 0.5, 1.0e-6);
    EXPECT_EQ (l4[480], 0.0f);
    EXPECT_EQ (l4[599], 0.0f);
}

TEST (BandChainSolo, ACutPlaysWhatItRemoves)
{
    Rig rig;
    rig.set (ParamIDs::gainScale, 0.0);
    configure (rig, 0, { 2, 1000, 0, 1, 7 });
    rig.processor->setSoloBand (0);
    // 1024 samples outlast the 480-sample fade into solo, so the impulse below meets the audition
    // at full level.
    std::vector<float> silence (1024, 0.0f), silenceR (1024, 0.0f);
    rig.run (silence, silenceR);

    const auto h = rig.impulseResponse (16384);
    // Slope 7 is order 4. What a Low Cut removes is expected to be the High Cut of the same corner
    // and order, which is why the reference passes false for highPass.
    for (const double f : { 100.0, 500.0, 1000.0, 2000.0, 8000.0 })
        EXPECT_NEAR (dB (dftMagnitude (h, f, rig.fs)), dB (butterworth (f, 1000.0, rig.fs, 4, false)), 0.01) << f;
}

TEST (BandChainSolo, OutOfRangeSoloMeansNone)
{
    for (const int solo : { 24, -2, 1000 })
    {
        Rig rig;
        configure (rig, 0, { 9, 1000, 0, 1 });
        rig.set (ParamIDs::gainScale, 0.0);
        // Written directly to the member, so the value reaches processBlock without passing
        // through setSoloBand. The last band is 23, so 24 is the first index past the end. With
        // the chain silenced, any audition of the All Pass would show as a non-zero output.
        rig.processor->soloBand = solo;
        std::vector<float> left (512, 1.0f), right (512, 1.0f);
        rig.run (left, right);
        EXPECT_EQ (left, std::vector<float> (512, 0.0f));
    }
}

// The editor's reader never sees a torn band: every snapshot's coefficients
// are a fresh design of the settings published with them.
TEST (BandSnapshotConcurrency, ReaderSeesOnlyWholeBands)
{
    Rig rig (48000.0, 64);
    std::atomic<bool> done { false };
    std::atomic<int> readerRounds { 0 };

    // The writer keeps going until the reader has swept every band twice, so
    // the two always overlap however the threads are scheduled.
    std::thread audio (
        [&rig, &done, &readerRounds]
        {
            std::vector<float> left (64, 0.1f), right (64, -0.1f);
            // The two counters depend on each other: this loop waits for the reader's second full
            // sweep, and the reader goes on until done is set after the last block.
            for (int block = 0; block < 3000 || readerRounds.load() < 2; ++block)
            {
                // Type, slope and band change with periods of 10, 16 and 24, so the section count
                // of a band keeps changing while it is being read.
                rig.band (block % 24, "enabled", 1);
                rig.band (block % 24, "type", block % 10);
                rig.band (block % 24, "freq", 100.0 + 37.0 * (block % 300));
                rig.band (block % 24, "gain", (block % 48) - 24.0);
                rig.band (block % 24, "slope", block % 16);
                rig.run (left, right);
            }
            done = true;
        });

    int checked = 0;
    while (! done)
    {
        for (int i = 0; i < 24; ++i)
        {
            const auto& snapshot = rig.processor->readBandSnapshot (i);
            const auto& p = snapshot.settings;
            ASSERT_EQ (snapshot.numSections, sectionCount (p));
            for (int k = 0; k < snapshot.numSections; ++k)
            {
                BiquadSection fresh;
                // Designed from the settings and sample rate in the same snapshot. The same inputs
                // give the same bits, so exact equality is right here, and coefficients left from
                // other settings would show up as a difference.
                designBandSection (fresh, p, snapshot.sampleRate, k, designFrequency (p.freq, snapshot.sampleRate), effectiveQ (p), p.gain);
                const auto& c = snapshot.sections[static_cast<size_t> (k)];
                ASSERT_TRUE (c.b0 == fresh.tb0 && c.b1 == fresh.tb1 && c.b2 == fresh.tb2 && c.a1 == fresh.ta1 && c.a2 == fresh.ta2);
            }
            ++checked;
        }
        ++readerRounds;
    }
    audio.join();
    // The writer cannot finish before two sweeps, so at least 48 snapshots are checked when the
    // reader gets through.
    EXPECT_GT (checked, 24);
}
