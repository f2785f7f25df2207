#include "dsp/PackedRealFft.h"

#include "dsp/Float4.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <utility>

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
    void transform() const noexcept { fft.perform (input.data(), output.data(), false); }

    juce::dsp::FFT fft;
    std::vector<Complex> input, output;
};
#endif

PackedRealFft::PackedRealFft (int order) :
    engine (std::make_unique<Engine> (order)),
    signalData (engine->signal()),
    spectrumData (engine->spectrum()),
    size (1 << order),
    twiddles (size_t (size))
{
    // w^k = exp (−2πi·k/N), exact at k = N/4 where the split meets its own mirror.
    const auto twiddle = [this] (int k)
    {
        const double angle = juce::MathConstants<double>::twoPi * k / size;
        return 4 * k == size ? std::pair (0.0f, -1.0f) : std::pair ((float) std::cos (angle), (float) -std::sin (angle));
    };
    for (int k = 1; k < size / 4; k += 2)
    {
        float* w = twiddles.data() + 4 * (k - 1);
        for (int j = 0; j < 2; ++j)
        {
            const auto [re, im] = twiddle (k + j);
            w[2 * j] = 0.5f * re;
            w[2 * j + 1] = -0.5f * re;
            w[4 + 2 * j] = 0.5f * im;
            w[4 + 2 * j + 1] = 0.5f * im;
        }
    }
}
PackedRealFft::~PackedRealFft() = default;

// With Z the complex transform of z[n] = x[2n] + i·x[2n+1] (h = N/2 points),
// E = (Z[k] + conj Z[h−k]) / 2 and O = (Z[k] − conj Z[h−k]) / 2i are the
// transforms of the even and odd samples, so X[k] = E + w^k·O and
// X[h−k] = conj (E − w^k·O). Each step splits bins k, k + 1 and their mirrors
// h − k, h − k − 1 in place; the last one reaches k = h/2, its own mirror,
// which both of its stores write alike. With D = Z[k] − conj Z[h−k],
// w^k·O = (½·Re w·Im D + ½·Im w·Re D, −½·Re w·Re D + ½·Im w·Im D), which the
// twiddle table holds the factors of, lane by lane.
void PackedRealFft::forward() noexcept
{
    engine->transform();

    float* s = spectrumData;
    const float* w = twiddles.data();
    const int h = size / 2;
    const float z0Re = s[0], z0Im = s[1];
    const auto half = Float4::of (0.5f, 0.5f, 0.5f, 0.5f);
    const auto conjugate = Float4::of (1.0f, -1.0f, 1.0f, -1.0f);
    for (int k = 1; k < h / 2; k += 2, w += 8)
    {
        float* front = s + 2 * k;
        float* back = s + 2 * (h - k - 1);
        const auto a = Float4::load (front);
        const auto b = Float4::load (back).swapHalves() * conjugate;
        const auto even = half * (a + b);
        const auto d = a - b;
        const auto t = Float4::load (w) * d.swapPairs() + Float4::load (w + 4) * d;
        (even + t).store (front);
        ((even - t) * conjugate).swapHalves().store (back);
    }
    s[0] = z0Re + z0Im;
    s[1] = 0.0f;
    s[2 * h] = z0Re - z0Im;
    s[2 * h + 1] = 0.0f;
}
