#include "dsp/SpectrumAnalyzer.h"

#include "dsp/FastMath.h"
#include "dsp/Float4.h"
#include "dsp/InstructionSet.h"
#include "dsp/PackedRealFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_ANALYSER_AVX2 1
#endif

namespace
{
constexpr int numResolutions = 4;
constexpr int minOrder = 10;
constexpr int maxSize = 1 << (minOrder + numResolutions - 1);
constexpr float floorDb = SpectrumAnalyzer::floorDb;
constexpr float fallTable[] = { 20.0f, 60.0f, 180.0f };

constexpr int fftSize (int resolution) { return 1 << (minOrder + resolution); }

// Sums of squares run over blocks of 8 values, two vectors wide, so that the
// additions overlap; a run's last, partial block is masked rather than
// looped over, which keeps the branches the same for every display bin.
constexpr int blockSize = 8;
static_assert (PackedRealFft::spectrumPadding >= blockSize, "a masked tail reads up to a block past the last bin");
constexpr auto tailMasks = []
{
    std::array<std::array<float, blockSize>, blockSize / 2> masks {};
    for (size_t m = 0; m < masks.size(); ++m)
        for (size_t j = 0; j < 2 * m; ++j)
            masks[m][j] = 1.0f;
    return masks;
}();

// out[k] = x[k]·w[k] for n a multiple of 16; one product each, so the AVX2
// path gives the same values.
inline void multiplyBlocks (float* out, const float* x, const float* w, int n) noexcept
{
    for (int k = 0; k < n; k += 16)
        for (int j = k; j < k + 16; j += 4)
            (Float4::load (x + j) * Float4::load (w + j)).store (out + j);
}

#if QUORVEL_ANALYSER_AVX2
__attribute__ ((target ("avx2"))) void multiplyBlocksAvx2 (float* out, const float* x, const float* w, int n) noexcept
{
    for (int k = 0; k < n; k += 16)
    {
        _mm256_storeu_ps (out + k, _mm256_mul_ps (_mm256_loadu_ps (x + k), _mm256_loadu_ps (w + k)));
        _mm256_storeu_ps (out + k + 8, _mm256_mul_ps (_mm256_loadu_ps (x + k + 8), _mm256_loadu_ps (w + k + 8)));
    }
}
#endif

// Σ x[j]² over numBlocks whole blocks and the values of the next block that
// the mask keeps, as four partial sums.
inline Float4 sumOfSquares (const float* x, int numBlocks, const float* mask) noexcept
{
    Float4 a0 = Float4::zero(), a1 = a0;
    for (int b = 0; b < numBlocks; ++b, x += blockSize)
    {
        const auto v0 = Float4::load (x), v1 = Float4::load (x + 4);
        a0 = a0 + v0 * v0;
        a1 = a1 + v1 * v1;
    }
    const auto v0 = Float4::load (x), v1 = Float4::load (x + 4);
    return (a0 + v0 * v0 * Float4::load (mask)) + (a1 + v1 * v1 * Float4::load (mask + 4));
}

// out[i] = the sum of the lanes of partialSums (i) for i in [begin, end);
// four bins at a time share the horizontal additions.
template <typename PartialSums>
void addLanes (float* out, size_t begin, size_t end, PartialSums&& partialSums) noexcept
{
    size_t i = begin;
    for (; i + 4 <= end; i += 4)
        Float4::sums (partialSums (i), partialSums (i + 1), partialSums (i + 2), partialSums (i + 3)).store (out + i);
    for (; i < end; ++i)
        out[i] = partialSums (i).sum();
}

bool allowsAvx2() noexcept
{
#if QUORVEL_ANALYSER_AVX2
    return InstructionSet::allows (InstructionSet::Level::avx2);
#else
    return false;
#endif
}

struct DisplayStep
{
    const float* power;
    const float* tiltOctaves;
    float tiltDbPerOctave, fall;
    float* rawDb;
    float* display;
};

// The display bins in dB from their powers. Every step is one operation per
// bin with nothing fused, so the loops give the same values at any vector width.
[[gnu::always_inline]] inline void updateDisplay (const DisplayStep& s) noexcept
{
    constexpr int n = SpectrumAnalyzer::numDisplayBins;
    float* raw = s.rawDb;
    float* d = s.display;
    for (int i = 0; i < n; ++i)
        raw[i] = std::max (floorDb, FastMath::powerToDb (s.power[i] + 1.0e-20f) + s.tiltOctaves[i] * s.tiltDbPerOctave);

    // Peak hold over the 3-point smoothing, which fills the dips between
    // lines but never lowers a bin: averaged in dB, a tone that lands in
    // one wide display bin would otherwise read up to 15 dB below its level.
    d[0] = std::max (d[0] - s.fall, raw[0]);
    d[n - 1] = std::max (d[n - 1] - s.fall, raw[n - 1]);
    for (int i = 1; i < n - 1; ++i)
        d[i] = std::max (d[i] - s.fall, std::max (raw[i], 0.25f * raw[i - 1] + 0.5f * raw[i] + 0.25f * raw[i + 1]));
}

[[gnu::always_inline]] inline void monoSum (float* out, const float* left, const float* right, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        out[j] = (left[j] + right[j]) * 0.5f;
}

#if QUORVEL_ANALYSER_AVX2
__attribute__ ((target ("avx2"))) void monoSumAvx2 (float* out, const float* left, const float* right, int n) noexcept
{
    monoSum (out, left, right, n);
}
__attribute__ ((target ("avx2"))) void updateDisplayAvx2 (const DisplayStep& s) noexcept { updateDisplay (s); }
#endif
} // namespace

// What the display bins read from the power spectrum of one resolution. The
// transform leaves FFT bin b as the pair (re, im) at 2b, so each display bin
// is a weighted sum of squares over a run of its output: one narrower than
// an FFT bin interpolates between the two around its centre, a wider one
// sums the bins it covers. Display bins widen with their index, so the
// interpolated ones come first.
struct DisplayBinMap
{
    struct Interpolated
    {
        int start = 0;
        Float4 weights = Float4::zero(); // of re², im² of bin m and of bin m + 1, normalised
    };
    struct Summed
    {
        int start = 0, numBlocks = 0;
        size_t tailMask = 0;
    };

    int numInterpolated = 0;
    std::array<Interpolated, SpectrumAnalyzer::numDisplayBins> interpolated {};
    std::array<Summed, SpectrumAnalyzer::numDisplayBins> summed {};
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

    bool avx2;
    std::array<PackedRealFft, numResolutions> ffts;
    std::array<std::vector<float>, numResolutions> windows;
    std::array<float, numResolutions> windowNorm {};
    std::array<DisplayBinMap, numResolutions> binMap {};
    std::array<float, numDisplayBins> tiltOctaves {};

    std::array<float, numDisplayBins> binPower {}, rawDb {};

    std::array<AnalyzerChannel, 2> channels;
    std::array<TripleBuffer<Display>, 2> published;

    Impl() :
        avx2 (allowsAvx2()),
        ffts { PackedRealFft (minOrder), PackedRealFft (minOrder + 1), PackedRealFft (minOrder + 2), PackedRealFft (minOrder + 3) }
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
            const float norm = windowNorm[(size_t) r];
            auto& map = binMap[(size_t) r];
            map.numInterpolated = 0;
            for (int i = 0; i < numDisplayBins; ++i)
            {
                // The bin's edges and geometric centre in FFT-bin units.
                const double lowHz = edge (i), highHz = edge (i + 1);
                const auto low = (float) (lowHz / binWidth), high = (float) (highHz / binWidth);
                const auto centre = (float) (std::sqrt (lowHz * highHz) / binWidth);

                if (high - low < 1.0f)
                {
                    map.numInterpolated = i + 1;
                    const int m = std::clamp ((int) std::floor (centre), 0, k - 1);
                    const float fraction = std::clamp (centre - (float) m, 0.0f, 1.0f);
                    const float below = (1.0f - fraction) * norm, above = fraction * norm;
                    map.interpolated[(size_t) i] = { 2 * m, Float4::of (below, below, above, above) };
                }
                else
                {
                    const int first = std::clamp ((int) std::ceil (low), 0, k);
                    const int last = std::max (first, std::clamp ((int) std::floor (high), 0, k));
                    const int length = 2 * (last - first + 1);
                    map.summed[(size_t) i] = { 2 * first, length / blockSize, (size_t) (length % blockSize) / 2 };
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
        auto& fft = ffts[r];

        // Oldest sample first: the ring from writePos to its end, then its
        // start. An analysis comes every hop samples, so writePos is a
        // multiple of the hop and both spans are whole blocks.
        const int tail = n - c.writePos;
        float* x = fft.signal();
        const auto window = [this] (float* out, const float* in, const float* win, int count)
        {
#if QUORVEL_ANALYSER_AVX2
            if (avx2)
                return multiplyBlocksAvx2 (out, in, win, count);
#endif
            multiplyBlocks (out, in, win, count);
        };
        window (x, c.ring.data() + c.writePos, w, tail);
        window (x + tail, c.ring.data(), w + tail, c.writePos);
        fft.forward();

        // The masked tails of the highest bins read into the spectrum's
        // zero padding, where 0·0 keeps them clean.
        const float* f = fft.spectrum();
        const auto norm = Float4::of (windowNorm[r], windowNorm[r], windowNorm[r], windowNorm[r]);
        const auto& map = binMap[r];
        const auto numInterpolated = (size_t) map.numInterpolated;
        addLanes (binPower.data(), 0, numInterpolated,
                  [&] (size_t i)
                  {
                      const auto& s = map.interpolated[i];
                      const auto v = Float4::load (f + s.start);
                      return v * v * s.weights;
                  });
        addLanes (binPower.data(), numInterpolated, (size_t) numDisplayBins,
                  [&] (size_t i)
                  {
                      const auto& s = map.summed[i];
                      return sumOfSquares (f + s.start, s.numBlocks, tailMasks[s.tailMask].data()) * norm;
                  });
        const DisplayStep step { binPower.data(), tiltOctaves.data(),
                                 tiltDbPerOctave, freeze ? 0.0f : (float) ((n / 4) * (double) fallDbPerSecond / sampleRate),
                                 rawDb.data(),    c.display.data() };
#if QUORVEL_ANALYSER_AVX2
        if (avx2)
            return updateDisplayAvx2 (step);
#endif
        updateDisplay (step);
    }
};

SpectrumAnalyzer::SpectrumAnalyzer() :
    impl (std::make_unique<Impl>())
{
    clearDisplay();
}
SpectrumAnalyzer::~SpectrumAnalyzer() = default;

bool SpectrumAnalyzer::passesRunOnAvx2() const noexcept { return impl->avx2; }

void SpectrumAnalyzer::prepare (double fs)
{
    impl->sampleRate = fs;
    impl->buildTables();
    restart();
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

void SpectrumAnalyzer::restart() noexcept
{
    impl->restartRings();
    clearDisplay();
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
#if QUORVEL_ANALYSER_AVX2
        if (impl->avx2)
            monoSumAvx2 (dest, left + done, right + done, run);
        else
#endif
            monoSum (dest, left + done, right + done, run);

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

const SpectrumAnalyzer::Display& SpectrumAnalyzer::display (int channel) const noexcept
{
    return impl->channels[channel == 0 ? 0u : 1u].display;
}
const SpectrumAnalyzer::Display& SpectrumAnalyzer::readPublished (int channel) noexcept
{
    return impl->published[channel == 0 ? 0u : 1u].read();
}
double SpectrumAnalyzer::getSampleRate() const noexcept { return impl->sampleRate; }
