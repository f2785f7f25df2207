#include "dsp/InstructionSet.h"
#include "dsp/SpectrumAnalyzer.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int numBins = SpectrumAnalyzer::numDisplayBins;

int fftSize (int resolution) { return 1024 << resolution; }

// Centre of display bin i on the log axis from 20 Hz to fs/2, in Hz.
double binCentreHz (int i, double fs) { return 20.0 * std::pow (fs / 40.0, (i + 0.5) / numBins); }

std::vector<float> sine (double freq, double amplitude, int n, double fs)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * freq * i / fs));
    return x;
}

std::vector<float> noise (double amplitude, int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = (float) amplitude * dist (rng);
    return x;
}

// The same signal on both inputs, so the analysed mono sum is the signal itself.
void pushMono (SpectrumAnalyzer& a, const std::vector<float>& x, int channel, int block = 512)
{
    for (size_t i = 0; i < x.size(); i += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, x.size() - i);
        a.push (x.data() + i, x.data() + i, n, channel);
    }
}

// Highest display value among the bins whose centre lies within 10 % of freq.
float peakNear (const SpectrumAnalyzer::Display& d, double freq, double fs)
{
    float best = -1000.0f;
    for (int i = 0; i < numBins; ++i)
        if (std::abs (binCentreHz (i, fs) / freq - 1.0) < 0.1)
            best = std::max (best, d[(size_t) i]);
    return best;
}

int argMax (const SpectrumAnalyzer::Display& d) { return (int) (std::max_element (d.begin(), d.end()) - d.begin()); }

void expectAll (const SpectrumAnalyzer::Display& d, float value)
{
    for (int i = 0; i < numBins; ++i)
        ASSERT_EQ (d[(size_t) i], value) << "bin " << i;
}
} // namespace

TEST (SpectrumAnalyzer, FullScaleSineReadsZeroDbNearItsFrequency)
{
    // Between bins a Hann-windowed tone's strongest FFT bin reads down to
    // -1.42 dB; a display bin summing its whole main lobe reads at most
    // 10 log10 (1.5) = +1.76 dB. A wrong window normalisation is 6 dB off.
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (int res = 0; res < 4; ++res)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " resolution " << res);
            SpectrumAnalyzer a;
            a.prepare (fs);
            a.setOptions (res, 2, false, 0.0f);
            pushMono (a, sine (1000.0, 1.0, 12 * fftSize (res), fs), 1);

            const auto& d = a.display (1);
            EXPECT_GE (peakNear (d, 1000.0, fs), -1.5f);
            EXPECT_LE (peakNear (d, 1000.0, fs), 1.8f);
            // The strongest FFT bin is at most half a bin from the tone.
            EXPECT_NEAR (binCentreHz (argMax (d), fs), 1000.0, 0.5 * fs / fftSize (res) + 15.0);
            EXPECT_EQ (a.readPublished (1), d);
        }
}

TEST (SpectrumAnalyzer, LowResolutionInterpolatesLowBinsAndSumsHighBins)
{
    // At 1024 points and 48 kHz the first display bin (centre c FFT bins) lies
    // between FFT bins 0 and 1; DC of amplitude A with a periodic Hann window
    // gives power 4A^2 at bin 0 and A^2 at bin 1, so it reads A^2 (4 - 3c).
    // The last display bin sums FFT bins 505..512; a sine on bin 508 leaks
    // A^2/4 into each neighbour, so it reads 1.5 A^2. Neither end is smoothed.
    constexpr double fs = 48000.0, amplitude = 0.5;
    const double binWidth = fs / 1024.0;
    const double b = fs / 40.0;
    const double c0 = std::sqrt (20.0 * 20.0 * std::pow (b, 1.0 / numBins)) / binWidth;

    SpectrumAnalyzer a;
    a.prepare (fs);
    a.setOptions (0, 2, false, 0.0f);
    pushMono (a, std::vector<float> (64 * 1024, (float) amplitude), 0);
    pushMono (a, sine (508.0 * binWidth, amplitude, 64 * 1024, fs), 1);

    EXPECT_NEAR (a.display (0)[0], 10.0 * std::log10 (amplitude * amplitude * (4.0 - 3.0 * c0)), 0.01);
    EXPECT_NEAR (a.display (1)[numBins - 1], 10.0 * std::log10 (1.5 * amplitude * amplitude), 0.01);
}

namespace
{
// The display of one analysis of `frame` (N samples, oldest first) straight
// from the formulas, in double precision: a direct transform of the
// Hann-windowed frame, the display-bin map (edges rounded to single
// precision as the tables are), dB with tilt and floor, and the 3-point
// smoothing that never lowers a bin.
std::vector<double> directDisplay (const std::vector<float>& frame, double fs, double tilt)
{
    const int n = (int) frame.size(), k = n / 2;
    std::vector<double> x ((size_t) n), cosTable ((size_t) n), sinTable ((size_t) n);
    double windowSum = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * j / n);
        windowSum += w;
        x[(size_t) j] = frame[(size_t) j] * w;
        cosTable[(size_t) j] = std::cos (2.0 * pi * j / n);
        sinTable[(size_t) j] = std::sin (2.0 * pi * j / n);
    }
    const double norm = (2.0 / windowSum) * (2.0 / windowSum);

    std::vector<double> power ((size_t) k + 1);
    for (int b = 0; b <= k; ++b)
    {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const auto t = (size_t) (((long long) j * b) % n);
            re += x[(size_t) j] * cosTable[t];
            im -= x[(size_t) j] * sinTable[t];
        }
        power[(size_t) b] = (re * re + im * im) * norm;
    }

    const double b = fs / 40.0, binWidth = fs / n;
    const auto edge = [b] (double i) { return 20.0 * std::pow (b, i / numBins); };
    std::vector<double> raw (numBins);
    for (int i = 0; i < numBins; ++i)
    {
        const auto low = (float) (edge (i) / binWidth), high = (float) (edge (i + 1) / binWidth);
        const auto centre = (float) (std::sqrt (edge (i) * edge (i + 1)) / binWidth);
        double p = 0.0;
        if (high - low < 1.0f)
        {
            const int m = std::clamp ((int) std::floor (centre), 0, k - 1);
            const double fraction = std::clamp ((double) centre - m, 0.0, 1.0);
            p = power[(size_t) m] + fraction * (power[(size_t) m + 1] - power[(size_t) m]);
        }
        else
        {
            const int first = std::clamp ((int) std::ceil (low), 0, k);
            const int last = std::max (first, std::clamp ((int) std::floor (high), 0, k));
            for (int j = first; j <= last; ++j)
                p += power[(size_t) j];
        }
        raw[(size_t) i] = std::max (-120.0, 10.0 * std::log10 (p + 1.0e-20) + std::log2 (edge (i + 0.5) / 1000.0) * tilt);
    }

    std::vector<double> smoothed = raw;
    for (size_t i = 1; i + 1 < raw.size(); ++i)
        smoothed[i] = std::max (raw[i], 0.25 * raw[i - 1] + 0.5 * raw[i] + 0.25 * raw[i + 1]);
    return smoothed;
}
} // namespace

TEST (SpectrumAnalyzer, EveryDisplayBinMatchesADirectTransform)
{
    // Noise fills the ring; the display is cleared before the last hop, so
    // it then holds that one analysis of the last N samples, taken across
    // the ring's wrap. A display bin reading one FFT bin more or less than
    // it covers is off by 0.04 dB even at the widest.
    for (const double fs : { 44100.0, 96000.0 })
        for (int res = 0; res < 4; ++res)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " resolution " << res);
            const int n = fftSize (res);
            const auto x = noise (0.5, n + n / 4, 13);

            SpectrumAnalyzer a;
            a.prepare (fs);
            a.setOptions (res, 1, false, 4.5f);
            a.push (x.data(), x.data(), n, 0);
            a.clearDisplay();
            a.push (x.data() + n, x.data() + n, n / 4, 0);

            const auto expected = directDisplay (std::vector<float> (x.end() - n, x.end()), fs, 4.5);
            for (int i = 0; i < numBins; ++i)
                ASSERT_NEAR (a.display (0)[(size_t) i], expected[(size_t) i], 2.0e-3) << "bin " << i;
        }
}

TEST (SpectrumAnalyzer, WideVectorPathsGiveTheSameDisplayAsSse2)
{
    // Where this CPU runs AVX, the window, dB, mono-sum and split passes take
    // their wide paths; the SSE2 ones serve CPUs without it. Odd push lengths
    // cut the vector loops' tails and the ring's wrap at every resolution.
    const auto left = noise (0.5, 40000, 21), right = noise (0.3, 40000, 22);
    for (int res = 0; res < 4; ++res)
    {
        SCOPED_TRACE (testing::Message() << "resolution " << res);
        SpectrumAnalyzer wide;
        const auto narrow = []
        {
            const InstructionSet::ScopedBaseline baseline;
            return std::make_unique<SpectrumAnalyzer>();
        }();
        for (auto* a : { &wide, narrow.get() })
        {
            a->prepare (44100.0);
            a->setOptions (res, 1, false, 4.5f);
            for (size_t done = 0, len = 1; done < left.size(); done += len, len = len * 7 % 1013 + 1)
            {
                const auto count = std::min (len, left.size() - done);
                a->push (left.data() + done, right.data() + done, (int) count, 1);
            }
        }
        ASSERT_EQ (0, std::memcmp (wide.display (1).data(), narrow->display (1).data(), sizeof (SpectrumAnalyzer::Display)));
    }
}

TEST (SpectrumAnalyzer, SmoothingFillsTheDipsBesideALineButKeepsItsLevel)
{
    // A sine on FFT bin k0 puts power in k0-1..k0+1 only. Choose a display
    // bin at 1024 points that sums all three: it reads 1.5 A^2 unlowered,
    // its neighbours (raw floor -120) read a quarter of it plus three
    // quarters of the floor, and the bins beyond stay at the floor.
    constexpr double fs = 48000.0, amplitude = 0.5;
    const double binWidth = fs / 1024.0, b = fs / 40.0;
    const int j = 505;
    const int first = (int) std::ceil (20.0 * std::pow (b, double (j) / numBins) / binWidth);
    const int last = (int) std::floor (20.0 * std::pow (b, double (j + 1) / numBins) / binWidth);
    ASSERT_GE (last - first, 2);

    SpectrumAnalyzer a;
    a.prepare (fs);
    a.setOptions (0, 2, false, 0.0f);
    pushMono (a, sine ((first + 1) * binWidth, amplitude, 64 * 1024, fs), 1);

    const auto& d = a.display (1);
    const double line = 10.0 * std::log10 (1.5 * amplitude * amplitude);
    EXPECT_NEAR (d[j], line, 0.01);
    EXPECT_NEAR (d[j - 1], 0.25 * line - 90.0, 0.01);
    EXPECT_NEAR (d[j + 1], 0.25 * line - 90.0, 0.01);
    EXPECT_EQ (d[j - 2], -120.0f);
    EXPECT_EQ (d[j + 2], -120.0f);
}

TEST (SpectrumAnalyzer, TiltAddsDbPerOctaveAroundOneKilohertz)
{
    constexpr double fs = 48000.0;
    constexpr float tilt = 4.5f;
    const auto x = noise (0.3, 8 * 4096, 7);

    SpectrumAnalyzer flat, tilted;
    flat.prepare (fs);
    tilted.prepare (fs);
    flat.setOptions (2, 1, false, 0.0f);
    tilted.setOptions (2, 1, false, tilt);
    pushMono (flat, x, 1);
    pushMono (tilted, x, 1);

    for (int i = 0; i < numBins; ++i)
        ASSERT_NEAR (tilted.display (1)[(size_t) i] - flat.display (1)[(size_t) i], tilt * std::log2 (binCentreHz (i, fs) / 1000.0), 0.01)
            << "bin " << i;

    // Two octaves up: a 4 kHz sine reads about 9 dB above a 1 kHz one, give
    // or take the -1.42 ... +1.76 dB that either tone's reading may vary by.
    SpectrumAnalyzer low, high;
    for (auto* a : { &low, &high })
    {
        a->prepare (fs);
        a->setOptions (2, 2, false, tilt);
    }
    pushMono (low, sine (1000.0, 1.0, 8 * 4096, fs), 1);
    pushMono (high, sine (4000.0, 1.0, 8 * 4096, fs), 1);
    EXPECT_NEAR (peakNear (high.display (1), 4000.0, fs) - peakNear (low.display (1), 1000.0, fs), 9.0f, 3.2f);
}

TEST (SpectrumAnalyzer, SilenceFallsAtTheChosenSpeedToTheFloor)
{
    constexpr double fs = 48000.0;
    constexpr int n = 4096, hop = n / 4;
    const struct
    {
        int speed;
        double dbPerSecond;
    } cases[] = { { 0, 20.0 }, { 1, 60.0 }, { 2, 180.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "speed " << c.speed);
        SpectrumAnalyzer a;
        a.prepare (fs);
        a.setOptions (2, c.speed, false, 4.5f);
        pushMono (a, noise (0.5, 4 * n, 3), 0);

        // Four hops of silence flush the ring; from then on every analysis
        // reads the floor and the hold only falls.
        pushMono (a, std::vector<float> (n, 0.0f), 0);
        const auto start = a.display (0);
        const double fallPerAnalysis = hop * c.dbPerSecond / fs;

        const std::vector<float> silentHop (hop, 0.0f);
        for (int j = 1; j <= 40; ++j)
        {
            pushMono (a, silentHop, 0, hop);
            for (int i = 0; i < numBins; ++i)
                ASSERT_NEAR (a.display (0)[(size_t) i], std::max (-120.0, start[(size_t) i] - j * fallPerAnalysis), 1.0e-3)
                    << "analysis " << j << " bin " << i;
        }

        pushMono (a, std::vector<float> ((size_t) (200.0 / c.dbPerSecond * fs), 0.0f), 0);
        expectAll (a.display (0), -120.0f);
        expectAll (a.readPublished (0), -120.0f);
    }
}

TEST (SpectrumAnalyzer, FreezeHoldsTheDisplayButFollowsNewMaxima)
{
    SpectrumAnalyzer a;
    a.prepare (48000.0);
    a.setOptions (1, 2, false, 0.0f);
    pushMono (a, noise (0.1, 8 * 2048, 5), 1);

    // The first 2048 silent samples still analyse some noise and may raise the hold.
    a.setOptions (1, 2, true, 0.0f);
    pushMono (a, std::vector<float> (2048, 0.0f), 1);
    const auto held = a.display (1);
    pushMono (a, std::vector<float> (16 * 2048, 0.0f), 1);
    EXPECT_EQ (a.display (1), held);

    pushMono (a, noise (0.8, 8 * 2048, 6), 1);
    int risen = 0;
    for (int i = 0; i < numBins; ++i)
    {
        ASSERT_GE (a.display (1)[(size_t) i], held[(size_t) i]);
        risen += a.display (1)[(size_t) i] > held[(size_t) i] + 10.0f ? 1 : 0;
    }
    EXPECT_GT (risen, numBins * 9 / 10);
}

TEST (SpectrumAnalyzer, AnalysesEveryQuarterFrameWhateverTheBlockSize)
{
    constexpr int n = 8192;
    const auto x = noise (0.5, 3 * n + 100, 11);

    SpectrumAnalyzer reference;
    reference.prepare (48000.0);
    reference.setOptions (3, 0, false, 4.5f);
    const std::vector<float> partHop (x.begin(), x.begin() + n / 4 - 1);
    pushMono (reference, partHop, 0);
    expectAll (reference.readPublished (0), -120.0f);
    pushMono (reference, std::vector<float> (x.begin() + n / 4 - 1, x.end()), 0);
    ASSERT_NE (reference.readPublished (0), reference.display (1));

    for (const int block : { 1, 37, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "block " << block);
        SpectrumAnalyzer a;
        a.prepare (48000.0);
        a.setOptions (3, 0, false, 4.5f);
        pushMono (a, x, 0, block);
        EXPECT_EQ (a.display (0), reference.display (0));
        EXPECT_EQ (a.readPublished (0), reference.display (0));
    }
}

TEST (SpectrumAnalyzer, ResolutionChangeRestartsTheRingsAndKeepsTheDisplay)
{
    constexpr double fs = 48000.0;
    SpectrumAnalyzer a;
    a.prepare (fs);
    a.setOptions (2, 2, false, 0.0f);
    pushMono (a, sine (1000.0, 1.0, 8 * 4096, fs), 1);
    const auto before = a.display (1);

    // One hop at 1024 points: had the ring kept the sine, the hold would not fall.
    a.setOptions (0, 2, false, 0.0f);
    pushMono (a, std::vector<float> (256, 0.0f), 1);
    const float fall = (float) (256 * 180.0 / fs);
    for (int i = 0; i < numBins; ++i)
        ASSERT_NEAR (a.display (1)[(size_t) i], std::max (-120.0f, before[(size_t) i] - fall), 1.0e-4f) << "bin " << i;
}

TEST (SpectrumAnalyzer, StartsEmptyAndClearDisplayEmptiesBothChannels)
{
    SpectrumAnalyzer a;
    for (int ch = 0; ch < 2; ++ch)
        expectAll (a.readPublished (ch), -120.0f);

    a.prepare (44100.0);
    EXPECT_EQ (a.getSampleRate(), 44100.0);
    const auto x = noise (0.5, 4 * 4096, 2);
    pushMono (a, x, 0);
    pushMono (a, x, 1);
    ASSERT_GT (a.readPublished (0)[300], -100.0f);
    ASSERT_GT (a.readPublished (1)[300], -100.0f);

    a.clearDisplay();
    for (int ch = 0; ch < 2; ++ch)
    {
        expectAll (a.display (ch), -120.0f);
        expectAll (a.readPublished (ch), -120.0f);
    }

    pushMono (a, x, 1);
    a.prepare (48000.0);
    expectAll (a.readPublished (1), -120.0f);
}

namespace
{
void setParam (QuorvelEQAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

void runSine (QuorvelEQAudioProcessor& p, double amplitude, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * pi * 1000.0 * (b * 512 + i) / 48000.0)));
        p.processBlock (buffer, midi);
    }
}
} // namespace

TEST (SpectrumAnalyzerProcessor, FullScaleSineReadsZeroDbPreAndPost)
{
    QuorvelEQAudioProcessor p;
    setParam (p, ParamIDs::analyzerPre, 1.0f);
    setParam (p, ParamIDs::analyzerTilt, 0.0f);
    p.prepareToPlay (48000.0, 512);
    p.editorOpened(); // the analysers run only while an editor is open
    EXPECT_EQ (p.getAnalyzerSampleRate(), 48000.0);

    runSine (p, 1.0, 64);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (peakNear (p.readSpectrum (ch), 1000.0, 48000.0), 0.0f, 1.5f) << "channel " << ch;

    // Bypass empties the scope and leaves the meters as they were.
    const float inPeak = p.getInputPeakDb(), outPeak = p.getOutputPeakDb();
    setParam (p, ParamIDs::bypass, 1.0f);
    runSine (p, 0.1, 1);
    for (int ch = 0; ch < 2; ++ch)
        expectAll (p.readSpectrum (ch), -120.0f);
    EXPECT_EQ (p.getInputPeakDb(), inPeak);
    EXPECT_EQ (p.getOutputPeakDb(), outPeak);
}

TEST (SpectrumPublishConcurrency, ReaderOnlySeesCompleteDisplaysInOrder)
{
    // Every display the writer publishes is recorded by a single-threaded twin
    // first; the reader must then find each array it reads among them, never
    // earlier than the one it read before. A torn copy would match none.
    constexpr int hop = 256, analyses = 320; // the last display is no clear one
    const auto x = noise (0.5, hop * analyses, 9);
    const auto isClear = [] (int k) { return k % 50 == 49; };

    std::vector<SpectrumAnalyzer::Display> expected;
    {
        SpectrumAnalyzer twin;
        twin.prepare (48000.0);
        twin.setOptions (0, 2, false, 4.5f);
        expected.push_back (twin.readPublished (1));
        for (int k = 0; k < analyses; ++k)
        {
            if (isClear (k))
                twin.clearDisplay();
            else
                twin.push (x.data() + k * hop, x.data() + k * hop, hop, 1);
            expected.push_back (twin.display (1));
        }
    }

    SpectrumAnalyzer a;
    a.prepare (48000.0);
    a.setOptions (0, 2, false, 4.5f);
    std::atomic<bool> done { false };

    std::thread writer (
        [&]
        {
            for (int k = 0; k < analyses; ++k)
            {
                if (isClear (k))
                    a.clearDisplay();
                else
                    for (int j = 0; j < hop; j += 64)
                        a.push (x.data() + k * hop + j, x.data() + k * hop + j, 64, 1);
            }
            done = true;
        });

    size_t last = 0;
    bool complete = true;
    for (bool finished = false; ! finished && complete;)
    {
        finished = done.load();
        const auto& d = a.readPublished (1);
        size_t k = last;
        while (k < expected.size() && expected[k] != d)
            ++k;
        complete = k < expected.size();
        last = complete ? k : last;
    }
    writer.join();

    EXPECT_TRUE (complete) << "a read matched no published display after number " << last;
    EXPECT_EQ (last, expected.size() - 1);
}
