#include "dsp/PackedRealFft.h"

#include "dsp/Float4.h"
#include "dsp/InstructionSet.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_SPLIT_AVX 1
#define QUORVEL_TARGET_AVX __attribute__ ((target ("avx")))
#endif

#if QUORVEL_USE_FFTW
#include "dsp/FftwPlanning.h"

// Out of place between aligned buffers of its own, like RealFft's plans.
struct PackedRealFft::Engine
{
    explicit Engine (int order) :
        halfSize (1 << (order - 1)),
        input (fftwf_alloc_complex (size_t (halfSize)), &fftwf_free),
        output (fftwf_alloc_complex (size_t (halfSize + 1 + spectrumPadding / 2)), &fftwf_free)
    {
        std::fill_n (spectrum(), 2 * halfSize + 2 + spectrumPadding, 0.0f);
        using namespace FftwPlanning;
        const std::lock_guard<std::mutex> lock (plannerLock());
        importCompiledWisdom();
        plan = planFromWisdom ([this] (unsigned flags)
                               { return fftwf_plan_dft_1d (halfSize, input.get(), output.get(), FFTW_FORWARD, flags); });
    }

    ~Engine()
    {
        const std::lock_guard<std::mutex> lock (FftwPlanning::plannerLock());
        fftwf_destroy_plan (plan);
    }

    float* signal() const noexcept { return reinterpret_cast<float*> (input.get()); }
    float* spectrum() const noexcept { return reinterpret_cast<float*> (output.get()); }
    void transform() const noexcept { fftwf_execute (plan); }

    int halfSize;
    FftwPlanning::Buffer<fftwf_complex> input, output;
    fftwf_plan plan = nullptr;
};
#else
#include <juce_dsp/juce_dsp.h>

struct PackedRealFft::Engine
{
    using Complex = juce::dsp::Complex<float>;

    explicit Engine (int order) :
        fft (order - 1),
        input (size_t (fft.getSize())),
        output (size_t (fft.getSize() + 1 + spectrumPadding / 2))
    {
    }

    float* signal() noexcept { return reinterpret_cast<float*> (input.data()); }
    float* spectrum() noexcept { return reinterpret_cast<float*> (output.data()); }
    void transform() noexcept { fft.perform (input.data(), output.data(), false); }

    juce::dsp::FFT fft;
    std::vector<Complex> input, output;
};
#endif

PackedRealFft::PackedRealFft (int order) :
    engine (std::make_unique<Engine> (order)),
    signalData (engine->signal()),
    spectrumData (engine->spectrum()),
    size (1 << order),
    twiddles (size_t (size)),
#if QUORVEL_SPLIT_AVX
    avx (InstructionSet::allows (InstructionSet::Level::avx))
#else
    avx (false)
#endif
{
    // w^k = exp (−2πi·k/N), exact at k = N/4 where the split meets its own mirror.
    const auto twiddle = [this] (int k)
    {
        const double angle = juce::MathConstants<double>::twoPi * k / size;
        return 4 * k == size ? std::pair (0.0f, -1.0f) : std::pair ((float) std::cos (angle), (float) -std::sin (angle));
    };
    for (int k = 1; k < size / 4; k += 4)
    {
        float* w = twiddles.data() + 4 * (k - 1);
        for (int j = 0; j < 4; ++j)
        {
            const auto [re, im] = twiddle (k + j);
            w[2 * j] = 0.5f * re;
            w[2 * j + 1] = -0.5f * re;
            w[8 + 2 * j] = 0.5f * im;
            w[8 + 2 * j + 1] = 0.5f * im;
        }
    }
}
PackedRealFft::~PackedRealFft() = default;

// With Z the complex transform of z[n] = x[2n] + i·x[2n+1] (h = N/2 points),
// E = (Z[k] + conj Z[h−k]) / 2 and O = (Z[k] − conj Z[h−k]) / 2i are the
// transforms of the even and odd samples, so X[k] = E + w^k·O and
// X[h−k] = conj (E − w^k·O). Each step splits a run of bins from k up and
// their mirrors from h − k down, in place; the last one reaches k = h/2, its
// own mirror, which both of its stores write alike. With D = Z[k] − conj Z[h−k],
// w^k·O = (½·Re w·Im D + ½·Im w·Re D, −½·Re w·Re D + ½·Im w·Im D), whose
// factors the twiddle table holds lane by lane, for four bins at a time.
// Both paths round alike: the same products and sums, none fused.
namespace
{
void splitSse2 (float* s, const float* w, int h) noexcept
{
    const auto half = Float4::of (0.5f, 0.5f, 0.5f, 0.5f);
    const auto conjugate = Float4::of (1.0f, -1.0f, 1.0f, -1.0f);
    for (int k = 1; k < h / 2; k += 4, w += 16)
        for (int j = 0; j < 4; j += 2)
        {
            float* front = s + 2 * (k + j);
            float* back = s + 2 * (h - k - j - 1);
            const auto a = Float4::load (front);
            const auto b = Float4::load (back).reversePairs() * conjugate;
            const auto even = half * (a + b);
            const auto d = a - b;
            const auto t = Float4::load (w + 2 * j) * d.swapPairs() + Float4::load (w + 8 + 2 * j) * d;
            (even + t).store (front);
            ((even - t) * conjugate).reversePairs().store (back);
        }
}

#if QUORVEL_SPLIT_AVX
QUORVEL_TARGET_AVX inline __m256 reversePairs (__m256 x) noexcept
{
    const __m256 halvesSwapped = _mm256_permute2f128_ps (x, x, 1);
    return _mm256_shuffle_ps (halvesSwapped, halvesSwapped, _MM_SHUFFLE (1, 0, 3, 2));
}

QUORVEL_TARGET_AVX void splitAvx (float* s, const float* w, int h) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 conjugate = _mm256_setr_ps (1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    for (int k = 1; k < h / 2; k += 4, w += 16)
    {
        float* front = s + 2 * k;
        float* back = s + 2 * (h - k - 3);
        const __m256 a = _mm256_loadu_ps (front);
        const __m256 b = _mm256_mul_ps (reversePairs (_mm256_loadu_ps (back)), conjugate);
        const __m256 even = _mm256_mul_ps (half, _mm256_add_ps (a, b));
        const __m256 d = _mm256_sub_ps (a, b);
        const __m256 t = _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (w), _mm256_shuffle_ps (d, d, _MM_SHUFFLE (2, 3, 0, 1))),
                                        _mm256_mul_ps (_mm256_loadu_ps (w + 8), d));
        _mm256_storeu_ps (front, _mm256_add_ps (even, t));
        _mm256_storeu_ps (back, reversePairs (_mm256_mul_ps (_mm256_sub_ps (even, t), conjugate)));
    }
}
#endif
} // namespace

void PackedRealFft::forward() noexcept
{
    engine->transform();

    float* s = spectrumData;
    const int h = size / 2;
    const float z0Re = s[0], z0Im = s[1];
#if QUORVEL_SPLIT_AVX
    if (avx)
        splitAvx (s, twiddles.data(), h);
    else
#endif
        splitSse2 (s, twiddles.data(), h);
    s[0] = z0Re + z0Im;
    s[1] = 0.0f;
    s[2 * h] = z0Re - z0Im;
    s[2 * h + 1] = 0.0f;
}
