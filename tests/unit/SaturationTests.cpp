#include "TestProcessor.h"

#include "dsp/Band.h"
#include "dsp/BandSaturator.h"
#include "dsp/DoubleQuad.h"
#include "dsp/FastMath.h"
#include "dsp/FilterDesign.h"
#include "dsp/InstructionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;
constexpr int fftSize = 4096;

// Bin-centred test tones: bin 64 is 750 Hz, bin 256 is 3000 Hz.
double binFrequency (int bin) { return fs * bin / fftSize; }

BandSaturator makeSaturator (double freq, double driveDb, double mix, SaturationStyle style, double q = 1.0)
{
    BandSaturator s;
    s.setParameters (freq, q, driveDb, mix, static_cast<int> (style), true);
    s.prepare (fs);
    s.setParameters (freq, q, driveDb, mix, static_cast<int> (style), true);
    return s;
}

// What the saturator adds to a steady sine (left channel; the right one
// gets the same tone), over fftSize samples after one second of settling.
std::vector<double> addedSignal (BandSaturator& s, double freq, double amplitude)
{
    std::vector<double> added;
    added.reserve (fftSize);
    const int settle = 48000;
    for (int n = 0; n < settle + fftSize; ++n)
    {
        const double x = amplitude * std::sin (2.0 * pi * freq * n / fs);
        double l = x, r = x;
        s.process (l, r);
        if (n >= settle)
            added.push_back (l - x);
    }
    return added;
}

// Amplitude of bin k of a rectangular-window DFT (k = 0 gives the mean).
double binAmplitude (const std::vector<double>& x, int k)
{
    std::complex<double> sum;
    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -2.0 * pi * k * static_cast<double> (n) / static_cast<double> (x.size()));
    return std::abs (sum) / static_cast<double> (x.size()) * (k == 0 ? 1.0 : 2.0);
}

// Power per bin 0..N/2 of a rectangular-window DFT.
std::vector<double> powerSpectrum (const std::vector<double>& x)
{
    std::vector<double> p;
    for (int k = 0; k <= fftSize / 2; ++k)
        p.push_back (std::pow (binAmplitude (x, k), 2.0));
    return p;
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

TEST (BandSaturator, OffOrZeroMixLeavesTheBandBitIdentical)
{
    const auto run = [] (bool sat, double mix)
    {
        Band band;
        band.prepare (fs);
        BandParams p;
        p.gain = 6.0;
        p.sat = sat;
        p.satDrive = 24.0;
        p.satMix = mix;
        band.setSettings (p);
        std::vector<double> out;
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        for (int n = 0; n < 4096; ++n)
        {
            double l = noise (rng), r = noise (rng);
            band.process (l, r);
            out.push_back (l);
            out.push_back (r);
        }
        return out;
    };

    const auto dry = run (false, 1.0);
    EXPECT_EQ (dry, run (true, 0.0));
    EXPECT_EQ (dry, run (false, 0.0));
    EXPECT_NE (dry, run (true, 0.01)); // the comparison can fail
}

// A quiet tone at the band's centre (where the fourth-order band-pass has
// unity gain and no phase shift) measured against the curves' Taylor terms:
// Tape tanh(kv)/k - v ~ -k^2 v^3/3 and Fold sin(kv)/k - v ~ -k^2 v^3/6 add a
// third harmonic of k^2 A^3/12 and k^2 A^3/24 and no even ones; Tube, with
// t = tanh(0.12 k), adds -t^2 v - t (1 - t^2) k v^2: a fundamental of t^2 A,
// a second harmonic and a DC offset of t (1 - t^2) k A^2/2.
TEST (BandSaturator, QuietSignalFollowsTheCurvesLowOrderTerms)
{
    const double a = 0.002, f0 = binFrequency (64);
    for (const double driveDb : { 0.0, 12.0, 24.0 })
    {
        SCOPED_TRACE (driveDb);
        const double k = std::pow (10.0, driveDb / 20.0), t = std::tanh (0.12 * k);

        auto tape = makeSaturator (f0, driveDb, 1.0, SaturationStyle::Tape);
        const auto tapeAdded = addedSignal (tape, f0, a);
        EXPECT_NEAR (binAmplitude (tapeAdded, 192) / (k * k * a * a * a / 12.0), 1.0, 0.01);
        EXPECT_LT (binAmplitude (tapeAdded, 128), 1.0e-6 * binAmplitude (tapeAdded, 192));

        auto fold = makeSaturator (f0, driveDb, 1.0, SaturationStyle::Fold);
        const auto foldAdded = addedSignal (fold, f0, a);
        EXPECT_NEAR (binAmplitude (foldAdded, 192) / (k * k * a * a * a / 24.0), 1.0, 0.01);
        EXPECT_LT (binAmplitude (foldAdded, 128), 1.0e-6 * binAmplitude (foldAdded, 192));

        auto tube = makeSaturator (f0, driveDb, 1.0, SaturationStyle::Tube);
        const auto tubeAdded = addedSignal (tube, f0, a);
        const double second = t * (1.0 - t * t) * k * a * a / 2.0;
        EXPECT_NEAR (binAmplitude (tubeAdded, 64) / (t * t * a), 1.0, 0.01);
        EXPECT_NEAR (binAmplitude (tubeAdded, 128) / second, 1.0, 0.02);
        EXPECT_NEAR (binAmplitude (tubeAdded, 0) / second, 1.0, 0.02);
    }
}

TEST (BandSaturator, MixScalesTheAddedProducts)
{
    const double f0 = binFrequency (64);
    auto full = makeSaturator (f0, 12.0, 1.0, SaturationStyle::Tape);
    auto quarter = makeSaturator (f0, 12.0, 0.25, SaturationStyle::Tape);
    const auto a = addedSignal (full, f0, 0.5), b = addedSignal (quarter, f0, 0.5);
    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_NEAR (b[n], 0.25 * a[n], 1.0e-12);
}

// Loud tones at 24 dB drive: Tape is odd-symmetric, Tube's offset curve adds
// strong even harmonics, and Fold's wrapping sine spreads energy far up.
TEST (BandSaturator, StylesProduceTheirHarmonicCharacter)
{
    const int bin = 32;
    const double f0 = binFrequency (bin);
    const auto harmonics = [&] (SaturationStyle style)
    {
        auto s = makeSaturator (f0, 24.0, 1.0, style);
        const auto added = addedSignal (s, f0, 1.0);
        std::vector<double> h;
        for (int i = 1; i * bin <= fftSize / 2; ++i)
            h.push_back (binAmplitude (added, i * bin));
        return h;
    };
    const auto highShare = [] (const std::vector<double>& h)
    {
        double high = 0.0, all = 0.0;
        for (size_t i = 1; i < h.size(); ++i)
        {
            all += h[i] * h[i];
            if (i >= 8)
                high += h[i] * h[i];
        }
        return high / all;
    };

    const auto tape = harmonics (SaturationStyle::Tape);
    const auto tube = harmonics (SaturationStyle::Tube);
    const auto fold = harmonics (SaturationStyle::Fold);

    EXPECT_LT (db (tape[1] / tape[2]), -80.0);
    EXPECT_LT (db (tape[3] / tape[2]), -80.0);
    EXPECT_GT (db (tube[1] / tube[2]), -12.0);
    EXPECT_GT (db (tube[3] / tube[2]), -12.0);
    EXPECT_LT (db (fold[1] / fold[2]), -80.0);
    EXPECT_GT (highShare (fold), 0.6);
    EXPECT_LT (highShare (tape), 0.25);
}

// Fold at 24 dB on a full-scale 3 kHz band reaches far beyond Nyquist; after
// the 2x oversampling only the harmonics that the decimator attenuates fold
// back, so the bins between the harmonics stay far below them (about -56 dB;
// the same curve without oversampling gives -25 dB).
TEST (BandSaturator, FoldProductsStayBandLimited)
{
    const int bin = 255; // harmonics of 2988.28 Hz alias between the harmonic bins
    const double f0 = binFrequency (bin);
    auto s = makeSaturator (f0, 24.0, 1.0, SaturationStyle::Fold);
    const auto p = powerSpectrum (addedSignal (s, f0, 1.0));

    double harmonic = 0.0, alias = 0.0;
    for (int k = 1; k < static_cast<int> (p.size()); ++k)
        (k % bin == 0 ? harmonic : alias) += p[static_cast<size_t> (k)];
    EXPECT_LT (10.0 * std::log10 (alias / harmonic), -45.0);
}

// The interpolator and decimator are an 8th-order Butterworth at 0.45 fs of
// the doubled rate: |H|^2 = 1 / (1 + (tan (pi f / 2fs) / tan (0.225 pi))^16).
TEST (BandSaturator, ResamplingFilterIsButterworthAtPoint45Fs)
{
    auto s = makeSaturator (1000.0, 0.0, 1.0, SaturationStyle::Tape);
    for (const double f : { 1000.0, 15000.0, 21600.0, 24000.0, 30000.0, 40000.0 })
    {
        const double ratio = std::tan (pi * f / (2.0 * fs)) / std::tan (0.225 * pi);
        const double expected = db (1.0 / std::sqrt (1.0 + std::pow (ratio, 16.0)));
        for (const auto* cascade : { &s.upLeft, &s.upRight, &s.downLeft, &s.downRight })
        {
            double magnitude = 1.0;
            for (const auto& section : *cascade)
                magnitude *= magnitudeAt (section, f, 2.0 * fs);
            EXPECT_NEAR (db (magnitude), expected, 1.0e-6) << f;
        }
    }
}

// No DC filter follows the Tube curve: a full-scale band signal leaves about
// -0.04, -0.09 and -0.06 at 0, 12 and 24 dB drive, under a tenth of it.
TEST (BandSaturator, TubeOffsetStaysSmall)
{
    const double f0 = binFrequency (64);
    for (const double driveDb : { 0.0, 12.0, 24.0 })
    {
        auto s = makeSaturator (f0, driveDb, 1.0, SaturationStyle::Tube);
        EXPECT_LT (std::abs (binAmplitude (addedSignal (s, f0, 1.0), 0)), 0.1) << driveDb;
    }
}

TEST (BandSaturator, OutOfRangeSettingsAreLimited)
{
    const double f0 = binFrequency (64);
    struct Case
    {
        double drive, mix;
        int style;
        double limitedDrive, limitedMix;
        int limitedStyle;
    };
    for (const auto& c :
         { Case { 60.0, 3.0, 9, 24.0, 1.0, 2 }, Case { -200.0, 1.0, -4, 0.0, 1.0, 0 }, Case { 12.0, 0.5, 1, 12.0, 0.5, 1 } })
    {
        auto raw = makeSaturator (f0, c.drive, c.mix, static_cast<SaturationStyle> (c.style));
        auto limited = makeSaturator (f0, c.limitedDrive, c.limitedMix, static_cast<SaturationStyle> (c.limitedStyle));
        EXPECT_EQ (addedSignal (raw, f0, 0.8), addedSignal (limited, f0, 0.8)) << c.drive;
    }

    auto negativeMix = makeSaturator (f0, 24.0, -1.0, SaturationStyle::Fold);
    for (const double x : addedSignal (negativeMix, f0, 0.8))
        ASSERT_EQ (x, 0.0);
}

// Moving the band moves the band-pass with a glide that settles exactly;
// drive, mix and style take no glide.
TEST (BandSaturator, BandPassGlidesToANewBand)
{
    auto s = makeSaturator (1000.0, 12.0, 1.0, SaturationStyle::Tape);
    s.setParameters (2000.0, 2.0, 12.0, 1.0, 0, true);
    BiquadSection expected;
    designBandPass (expected, fs, 2000.0, 2.0);
    EXPECT_EQ (s.bandPassLeft[0].tb0, expected.tb0);
    EXPECT_EQ (s.bandPassRight[1].ta1, expected.ta1);
    EXPECT_FALSE (s.bandPassLeft[0].isSettled());

    int samples = 0;
    for (; samples < 100 && ! (s.bandPassLeft[1].isSettled() && s.bandPassRight[0].isSettled()); ++samples)
    {
        double l = 0.1, r = 0.1;
        s.process (l, r);
    }
    EXPECT_GE (samples, 2);
    EXPECT_LE (samples, 20);
}

// A band moved while its saturation is off glides to where it now is
// once saturation is switched on, from the band-pass it last ran with.
TEST (BandSaturator, SwitchedOnAfterMovesWhileOffGlidesToTheLatestBand)
{
    auto s = makeSaturator (1000.0, 12.0, 1.0, SaturationStyle::Tape);
    const BiquadSection ran = s.bandPassLeft[0];
    s.setParameters (500.0, 1.0, 12.0, 1.0, 0, false);
    s.setParameters (3000.0, 4.0, 12.0, 1.0, 0, false);
    s.setParameters (3000.0, 4.0, 12.0, 1.0, 0, true);

    BiquadSection expected;
    designBandPass (expected, fs, 3000.0, 4.0);
    for (const auto* section : { &s.bandPassLeft[0], &s.bandPassLeft[1], &s.bandPassRight[0], &s.bandPassRight[1] })
    {
        EXPECT_EQ (section->tb0, expected.tb0);
        EXPECT_EQ (section->ta1, expected.ta1);
        EXPECT_EQ (section->ta2, expected.ta2);
        EXPECT_EQ (section->b0, ran.b0);
        EXPECT_EQ (section->a1, ran.a1);
    }
}

TEST (BandSaturator, StaysFiniteUnderFullScaleAtFullDrive)
{
    for (const int style : { 0, 1, 2 })
    {
        auto s = makeSaturator (5000.0, 24.0, 1.0, static_cast<SaturationStyle> (style), 12.0);
        std::mt19937 rng (3);
        std::uniform_int_distribution<int> sign (0, 1);
        double peak = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            // Full-scale random square steps: the band-pass rings hardest.
            double l = sign (rng) != 0 ? 1.0 : -1.0, r = -l;
            s.process (l, r);
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }
        EXPECT_TRUE (s.isFinite()) << style;
        EXPECT_LT (peak, 8.0) << style;
    }
}

// In Linear Phase the saturators run on the FIR's output, routed by each
// band's placement: replaying the dry output through a saturator of the
// same settings must give the processor's output exactly.
TEST (BandSaturator, LinearPhasePassFollowsPlacement)
{
    const auto render = [] (bool sat, float placement)
    {
        TestProcessor tp (fs, 512);
        tp.set (ParamIDs::processingMode, 2.0f);
        tp.setBand (0, "enabled", 1.0f);
        tp.setBand (0, "freq", 2000.0f);
        tp.setBand (0, "q", 2.0f);
        tp.setBand (0, "gain", 3.0f);
        tp.setBand (0, "placement", placement);
        tp.setBand (0, "sat", sat ? 1.0f : 0.0f);
        tp.setBand (0, "satdrive", 18.0f);
        tp.setBand (0, "satmix", 80.0f);
        tp.setBand (0, "satstyle", 1.0f);
        juce::AudioBuffer<float> buffer (2, 8192);
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            buffer.setSample (0, n, static_cast<float> (0.7 * std::sin (2.0 * pi * 2000.0 * n / fs)));
            buffer.setSample (1, n, static_cast<float> (0.6 * std::sin (2.0 * pi * 1700.0 * n / fs)));
        }
        tp.process (buffer);
        return buffer;
    };

    for (int placement = 0; placement < 5; ++placement)
    {
        const auto dry = render (false, static_cast<float> (placement));
        const auto wet = render (true, static_cast<float> (placement));
        BandSaturator s;
        s.prepare (fs);
        s.setParameters (2000.0, 2.0, 18.0, 0.8, 1, true);

        double difference = 0.0;
        for (int n = 0; n < dry.getNumSamples(); ++n)
        {
            double l = dry.getSample (0, n), r = dry.getSample (1, n), z = 0.0;
            double m = (l + r) * 0.5, side = (l - r) * 0.5;
            switch (placement)
            {
                case 0: s.process (l, r); break;
                case 1: s.process (l, z); break;
                case 2: s.process (z, r); break;
                default:
                    s.process (placement == 3 ? m : side, z);
                    l = m + side;
                    r = m - side;
                    break;
            }
            ASSERT_EQ (static_cast<float> (l), wet.getSample (0, n)) << placement << " " << n;
            ASSERT_EQ (static_cast<float> (r), wet.getSample (1, n)) << placement << " " << n;
            for (int ch = 0; ch < 2; ++ch)
                difference = std::max (difference, std::abs (double (wet.getSample (ch, n)) - dry.getSample (ch, n)));
        }
        EXPECT_GT (difference, 0.01) << placement;
    }
}

// The saturator's per-sample algorithm written out channel by channel on its
// own copies of the sections: while any band-pass section has not arrived,
// all four glide; then two band-pass sections, the interpolator on 2b and
// on 0, shape(u) - u of each, the decimator, and mix times its first output
// added.
namespace
{
struct ReferenceSaturator
{
    BandSaturator s;

    void process (double& left, double& right)
    {
        std::array<BiquadSection*, 4> bandPass { &s.bandPassLeft[0], &s.bandPassLeft[1], &s.bandPassRight[0], &s.bandPassRight[1] };
        if (! std::all_of (bandPass.begin(), bandPass.end(), [] (auto* b) { return b->isSettled(); }))
            for (auto* b : bandPass)
                b->glide (static_cast<float> (s.glideFactor));

        const double k = s.drive, invK = 1.0 / k, bias = std::tanh (0.12 * k);
        const auto difference = [&] (double ul, double ur)
        {
            const auto u = StereoPair::of (ul, ur), kv = StereoPair::both (k) * u;
            StereoPair shaped;
            if (s.style == SaturationStyle::Tube)
                shaped = (FastMath::tanh (StereoPair::both (0.12 * k) + kv) - StereoPair::both (bias)) * StereoPair::both (invK);
            else if (s.style == SaturationStyle::Fold)
                shaped = StereoPair::of (std::sin (kv.left()), std::sin (kv.right())) * StereoPair::both (invK);
            else
                shaped = FastMath::tanh (kv) * StereoPair::both (invK);
            return shaped - u;
        };

        std::array<double, 2> u1, u2;
        std::array<BandSaturator::Cascade4*, 2> up { &s.upLeft, &s.upRight }, down { &s.downLeft, &s.downRight };
        std::array<std::array<BiquadSection, 2>*, 2> bp { &s.bandPassLeft, &s.bandPassRight };
        std::array<double*, 2> io { &left, &right };
        for (size_t c = 0; c < 2; ++c)
        {
            u1[c] = 2.0 * (*bp[c])[1].process ((*bp[c])[0].process (*io[c]));
            u2[c] = 0.0;
            for (auto& section : *up[c])
            {
                u1[c] = section.process (u1[c]);
                u2[c] = section.process (u2[c]);
            }
        }
        const auto e1 = difference (u1[0], u1[1]), e2 = difference (u2[0], u2[1]);
        std::array<double, 2> y { e1.left(), e1.right() }, discarded { e2.left(), e2.right() };
        for (size_t c = 0; c < 2; ++c)
        {
            for (auto& section : *down[c])
            {
                y[c] = section.process (y[c]);
                discarded[c] = section.process (discarded[c]);
            }
            *io[c] += s.mix * y[c];
        }
    }
};
} // namespace

// Saturated bands of every style through Band::processChunk in blocks of
// several lengths, the band-pass gliding at the start and again after a
// move mid-way (freq and Q: the main cascade glides as well), against the
// same band run sample by sample with the reference saturator.
TEST (BandSaturator, ChunksEqualThePerSampleReference)
{
    const int firstPart = 1029, secondPart = 1500;
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-0.9, 0.9);
    std::vector<double> inLeft, inRight;
    for (int n = 0; n < firstPart + secondPart; ++n)
    {
        inLeft.push_back (noise (rng));
        inRight.push_back (0.5 * inLeft.back() + noise (rng) * 0.5);
    }

    for (const auto style : { SaturationStyle::Tape, SaturationStyle::Tube, SaturationStyle::Fold })
        for (const int block : { 1, 7, 512 })
        {
            SCOPED_TRACE (testing::Message() << "style " << static_cast<int> (style) << " block " << block);
            BandParams p;
            p.gain = 4.0;
            p.sat = true;
            p.satDrive = style == SaturationStyle::Fold ? 24.0 : 12.0;
            p.satMix = 0.7;
            p.satStyle = style;
            Band band;
            band.prepare (fs);
            band.setSettings (p);
            p.freq = 1800.0; // both glide from 1 kHz
            p.q = 3.0;
            band.setSettings (p);
            ASSERT_FALSE (band.saturator.bandPassLeft[0].isSettled());

            Band plain = band;
            plain.saturator.active = false;
            ReferenceSaturator reference { band.saturator };

            auto left = inLeft, right = inRight;
            for (const auto& [from, to] : { std::pair { 0, firstPart }, std::pair { firstPart, firstPart + secondPart } })
            {
                for (int j = from; j < to; j += block)
                    band.processChunk (left.data() + j, right.data() + j, nullptr, std::min (block, to - j));
                for (int j = from; j < to; ++j)
                {
                    double l = inLeft[static_cast<size_t> (j)], r = inRight[static_cast<size_t> (j)];
                    plain.process (l, r);
                    reference.process (l, r);
                    ASSERT_EQ (left[static_cast<size_t> (j)], l) << j;
                    ASSERT_EQ (right[static_cast<size_t> (j)], r) << j;
                }

                p.freq = 400.0;
                p.q = 0.7;
                band.setSettings (p);
                plain.setSettings (p);
                plain.saturator.active = false;
                // The band-pass follows the band's design (which glides there
                // as the chain moves it on).
                reference.s.setParameters (band.design.freq, band.design.q, p.satDrive, p.satMix, static_cast<int> (style), true);
            }
            EXPECT_TRUE (band.saturator.bandPassLeft[0].isSettled());
        }
}

// The paired exponential and tanh the curves run on, against the library.
TEST (BandSaturator, PairedTanhMatchesTheLibrary)
{
    double worstExp = 0.0, worstTanh = 0.0;
    for (double x = -40.0; x <= 40.0; x += 0.0123)
    {
        const auto [a, b] = FastMath::expFactors (StereoPair::of (x, -0.5 * x));
        const auto e = a / b;
        worstExp = std::max ({ worstExp, std::abs (e.left() / std::exp (x) - 1.0), std::abs (e.right() / std::exp (-0.5 * x) - 1.0) });
        const auto t = FastMath::tanh (StereoPair::of (x, x * 1.0e-3));
        worstTanh = std::max ({ worstTanh, std::abs (t.left() - std::tanh (x)), std::abs (t.right() - std::tanh (x * 1.0e-3)) });
    }
    EXPECT_LT (worstExp, 4.0e-16);
    EXPECT_LT (worstTanh, 4.0e-16);
    EXPECT_EQ (FastMath::tanh (StereoPair::both (1.0e6)).left(), 1.0);
    EXPECT_EQ (FastMath::tanh (StereoPair::both (-1.0e6)).right(), -1.0);
}

#if QUORVEL_HAS_DOUBLE_QUAD
namespace
{
QUORVEL_AVX2 void quadTanhOf (const double* x, double* y) { FastMath::tanh (DoubleQuad::load (x)).store (y); }
} // namespace

// The four-lane tanh the wide curve pass runs on gives the paired one's bits,
// across both reductions' ranges and the limits at +-20.
TEST (BandSaturator, QuadTanhEqualsThePairedOneBitForBit)
{
    if (! InstructionSet::allows (InstructionSet::Level::avx2))
        GTEST_SKIP() << "AVX2 not allowed";
    for (double x = -30.0; x <= 30.0; x += 0.00731)
    {
        const double in[4] = { x, -0.37 * x, 1.0e-3 * x, 1.0e-9 * x };
        double out[4];
        quadTanhOf (in, out);
        for (size_t i = 0; i < 4; i += 2)
        {
            const auto pair = FastMath::tanh (StereoPair::of (in[i], in[i + 1]));
            ASSERT_EQ (std::bit_cast<std::uint64_t> (out[i]), std::bit_cast<std::uint64_t> (pair.left())) << in[i];
            ASSERT_EQ (std::bit_cast<std::uint64_t> (out[i + 1]), std::bit_cast<std::uint64_t> (pair.right())) << in[i + 1];
        }
    }
}
#endif

// The analog stage as a band plays it: a Bell's Q widens by 1 + min(|g|/24, 1)
// and a -anatten shelf sits at 2f (Q 0.7); a Low Shelf's Q is held in
// 0.35..1.2 and its shelf sits at 1.25f (Q 0.8); Notch and Band Pass ignore
// the switch. Steady sines through the band against those section products.
TEST (AnalogStage, SoundsAsDesigned)
{
    const auto measure = [] (const BandParams& p, double f)
    {
        Band band;
        band.prepare (fs);
        band.setSettings (p);
        double energy = 0.0;
        for (int n = 0; n < 24000; ++n)
        {
            double l = 0.1 * std::sin (2.0 * pi * f * n / fs), r = l;
            band.process (l, r);
            if (n >= 24000 - 9600)
                energy += l * l;
        }
        return db (std::sqrt (2.0 * energy / 9600.0) / 0.1);
    };
    const auto product = [] (double f, auto... sections)
    {
        double m = 1.0;
        ((m *= magnitudeAt (sections, f, fs)), ...);
        return db (m);
    };

    BandParams bell;
    bell.analog = true;
    bell.gain = 12.0;
    bell.q = 2.0;
    bell.analogAtten = 6.0;
    BandParams lowShelf = bell;
    lowShelf.type = FilterType::LowShelf;
    lowShelf.q = 3.0;
    BandParams flat = lowShelf;
    flat.analogAtten = 0.0;

    BiquadSection peak, bellShelf, shelf, shelfHigh, flatHigh;
    designPeak (peak, fs, 1000.0, 2.0 * 1.5, 12.0);
    designHighShelf (bellShelf, fs, 2000.0, 0.7, -6.0);
    designLowShelf (shelf, fs, 1000.0, 1.2, 12.0);
    designHighShelf (shelfHigh, fs, 1250.0, 0.8, -6.0);
    designHighShelf (flatHigh, fs, 1250.0, 0.8, 0.0);

    for (const double f : { 200.0, 800.0, 1000.0, 1500.0, 4000.0, 15000.0 })
    {
        EXPECT_NEAR (measure (bell, f), product (f, peak, bellShelf), 0.01) << f;
        EXPECT_NEAR (measure (lowShelf, f), product (f, shelf, shelfHigh), 0.01) << f;
        EXPECT_NEAR (measure (flat, f), product (f, shelf), 0.01) << f;
        EXPECT_NEAR (product (f, flatHigh), 0.0, 1.0e-9);
    }
    // Far above both corners only the attenuation shelf is left.
    EXPECT_NEAR (measure (lowShelf, 18000.0), -6.0, 0.1);

    for (const auto type : { FilterType::Notch, FilterType::BandPass })
    {
        BandParams plain;
        plain.type = type;
        plain.q = 3.0;
        BandParams analog = plain;
        analog.analog = true;
        analog.analogAtten = 12.0;
        for (const double f : { 500.0, 1000.0, 3000.0 })
            EXPECT_EQ (measure (plain, f), measure (analog, f)) << f;
    }
}
