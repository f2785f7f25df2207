#include "dsp/SpectrumAnalyzer.h"

#include "dsp/FftPlans.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int numResolutions = 4;
constexpr int minOrder = 10;
constexpr int maxSize = 1 << (minOrder + numResolutions - 1);
constexpr float floorDb = -120.0f;
constexpr float fallTable[] = { 20.0f, 60.0f, 180.0f };

constexpr int fftSize (int resolution) { return 1 << (minOrder + resolution); }

// 10·log10 (x) for a positive normal x to within 1e-5 dB, without a library
// call or a branch so that the loop over the display bins vectorises:
// x = 2^e·m with m in [√½, √2) straight from the bits, ln m from the atanh
// series.
inline float powerToDb (float x) noexcept
{
    const auto bits = std::bit_cast<std::int32_t> (x);
    const std::int32_t exponent = (bits - 0x3f3504f3) >> 23;
    const float m = std::bit_cast<float> (bits - exponent * (1 << 23));

    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const float lnM = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f))));
    constexpr float ln2 = 0.693147181f, dbPerNeper = 4.34294482f;  // 10 / ln 10
    return dbPerNeper * ((float) exponent * ln2 + lnM);
}
} // namespace

// What one display bin reads from the power spectrum of one resolution:
// narrower than an FFT bin, it interpolates at its centre; wider, it sums
// the FFT bins it covers.
struct DisplayBinSource
{
    bool interpolate = false;
    int first = 0, last = 0;  // interpolation: first = m; sum: first..last
    float fraction = 0.0f;
};

struct AnalyzerChannel
{
    std::vector<float> ring = std::vector<float> (maxSize, 0.0f);
    SpectrumAnalyzer::Display display {};
    int writePos = 0;
    int sinceLast = 0;
};

struct SpectrumAnalyzer::Impl
{
    double sampleRate = 48000.0;
    int resolution = 2;
    float fallDbPerSecond = 60.0f;
    bool freeze = false;
    float tiltDbPerOctave = 4.5f;

    std::array<juce::dsp::FFT, numResolutions> ffts { makeFft (minOrder), makeFft (minOrder + 1), makeFft (minOrder + 2),
                                                      makeFft (minOrder + 3) };
    std::array<std::vector<float>, numResolutions> windows;
    std::array<float, numResolutions> windowNorm {};
    std::array<std::array<DisplayBinSource, numDisplayBins>, numResolutions> binMap {};
    std::array<float, numDisplayBins> tiltOctaves {};

    std::vector<float> frame = std::vector<float> (2 * maxSize, 0.0f);
    std::vector<float> power = std::vector<float> (maxSize / 2 + 1, 0.0f);
    std::array<float, numDisplayBins> binPower {}, rawDb {}, smoothDb {};

    std::array<AnalyzerChannel, 2> channels;
    std::array<TripleBuffer<Display>, 2> published;

    Impl()
    {
        for (int r = 0; r < numResolutions; ++r)
        {
            const int n = fftSize (r);
            auto& w = windows[(size_t) r];
            w.resize ((size_t) n);
            double sum = 0.0;
            for (int j = 0; j < n; ++j)
            {
                w[(size_t) j] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * j / n));
                sum += w[(size_t) j];
            }
            windowNorm[(size_t) r] = (float) ((2.0 / sum) * (2.0 / sum));
        }
        buildTables();
    }

    void buildTables()
    {
        const double b = (sampleRate * 0.5) / 20.0;
        const auto edge = [b] (double i) { return 20.0 * std::pow (b, i / numDisplayBins); };

        for (int r = 0; r < numResolutions; ++r)
        {
            const int k = fftSize (r) / 2;
            const double binWidth = sampleRate / fftSize (r);
            for (int i = 0; i < numDisplayBins; ++i)
            {
                // The bin's edges and geometric centre in FFT-bin units.
                const double lowHz = edge (i), highHz = edge (i + 1);
                const auto low = (float) (lowHz / binWidth), high = (float) (highHz / binWidth);
                const auto centre = (float) (std::sqrt (lowHz * highHz) / binWidth);

                auto& s = binMap[(size_t) r][(size_t) i];
                s.interpolate = high - low < 1.0f;
                if (s.interpolate)
                {
                    s.first = std::clamp ((int) std::floor (centre), 0, k - 1);
                    s.fraction = std::clamp (centre - (float) s.first, 0.0f, 1.0f);
                }
                else
                {
                    s.first = std::clamp ((int) std::ceil (low), 0, k);
                    s.last = std::max (s.first, std::clamp ((int) std::floor (high), 0, k));
                }
            }
        }

        for (int i = 0; i < numDisplayBins; ++i)
            tiltOctaves[(size_t) i] = (float) std::log2 (edge (i + 0.5) / 1000.0);
    }

    void restartRings() noexcept
    {
        for (auto& c : channels)
        {
            std::fill (c.ring.begin(), c.ring.end(), 0.0f);
            c.writePos = 0;
            c.sinceLast = 0;
        }
    }

    void publish (size_t ch) noexcept
    {
        published[ch].back() = channels[ch].display;
        published[ch].publish();
    }

    void analyse (AnalyzerChannel& c) noexcept
    {
        const auto r = (size_t) resolution;
        const int n = fftSize (resolution);
        const float* w = windows[r].data();
        float* f = frame.data();

        // Oldest sample first: the ring from writePos to its end, then its start.
        const int tail = n - c.writePos;
        for (int k = 0; k < tail; ++k)
            f[k] = c.ring[(size_t) (c.writePos + k)] * w[k];
        for (int k = tail; k < n; ++k)
            f[k] = c.ring[(size_t) (k - tail)] * w[k];
        // Both FFT engines read only the first n values and overwrite the
        // rest, so the upper half of the work buffer needs no clearing.
        ffts[r].performRealOnlyForwardTransform (f, true);

        const int k = n / 2;
        const float norm = windowNorm[r];
        for (int b = 0; b <= k; ++b)
            power[(size_t) b] = (f[2 * b] * f[2 * b] + f[2 * b + 1] * f[2 * b + 1]) * norm;

        for (size_t i = 0; i < (size_t) numDisplayBins; ++i)
        {
            const auto& s = binMap[r][i];
            float p = 0.0f;
            if (s.interpolate)
                p = power[(size_t) s.first] + s.fraction * (power[(size_t) s.first + 1] - power[(size_t) s.first]);
            else
                for (int b = s.first; b <= s.last; ++b)
                    p += power[(size_t) b];

            binPower[i] = p;
        }
        for (size_t i = 0; i < (size_t) numDisplayBins; ++i)
            rawDb[i] = std::max (floorDb, powerToDb (binPower[i] + 1.0e-20f) + tiltOctaves[i] * tiltDbPerOctave);

        // The 3-point smoothing fills the dips between lines but never lowers
        // a bin: averaged in dB, a tone that lands in one wide display bin
        // would otherwise read up to 15 dB below its level.
        smoothDb.front() = rawDb.front();
        smoothDb.back() = rawDb.back();
        for (size_t i = 1; i + 1 < (size_t) numDisplayBins; ++i)
            smoothDb[i] = std::max (rawDb[i], 0.25f * rawDb[i - 1] + 0.5f * rawDb[i] + 0.25f * rawDb[i + 1]);

        const float fall = freeze ? 0.0f : (float) ((n / 4) * (double) fallDbPerSecond / sampleRate);
        for (size_t i = 0; i < (size_t) numDisplayBins; ++i)
            c.display[i] = std::max (c.display[i] - fall, smoothDb[i]);
    }
};

SpectrumAnalyzer::SpectrumAnalyzer() : impl (std::make_unique<Impl>()) { clearDisplay(); }
SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::prepare (double fs)
{
    impl->sampleRate = fs;
    impl->buildTables();
    impl->restartRings();
    clearDisplay();
}

void SpectrumAnalyzer::setOptions (int resolution, int speedIndex, bool freeze, float tiltDbPerOctave) noexcept
{
    const int r = std::clamp (resolution, 0, numResolutions - 1);
    if (r != impl->resolution)
    {
        impl->resolution = r;
        impl->restartRings();
    }
    impl->fallDbPerSecond = fallTable[std::clamp (speedIndex, 0, 2)];
    impl->freeze = freeze;
    impl->tiltDbPerOctave = tiltDbPerOctave;
}

void SpectrumAnalyzer::clearDisplay() noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        impl->channels[ch].display.fill (floorDb);
        impl->publish (ch);
    }
}

void SpectrumAnalyzer::push (const float* left, const float* right, int count, int channel) noexcept
{
    const auto ch = channel == 0 ? 0u : 1u;
    auto& c = impl->channels[ch];
    const int n = fftSize (impl->resolution);
    const int hop = n / 4;

    int done = 0;
    while (done < count)
    {
        // Up to the next analysis or the ring's end, whichever comes first.
        const int run = std::min ({ count - done, hop - c.sinceLast, n - c.writePos });
        float* dest = c.ring.data() + c.writePos;
        for (int j = 0; j < run; ++j)
            dest[j] = (left[done + j] + right[done + j]) * 0.5f;

        done += run;
        c.writePos = (c.writePos + run) % n;
        c.sinceLast += run;
        if (c.sinceLast >= hop)
        {
            c.sinceLast = 0;
            impl->analyse (c);
            impl->publish (ch);
        }
    }
}

const SpectrumAnalyzer::Display& SpectrumAnalyzer::display (int channel) const noexcept { return impl->channels[channel == 0 ? 0u : 1u].display; }
const SpectrumAnalyzer::Display& SpectrumAnalyzer::readPublished (int channel) noexcept { return impl->published[channel == 0 ? 0u : 1u].read(); }
double SpectrumAnalyzer::getSampleRate() const noexcept { return impl->sampleRate; }
