#include "dsp/InstructionSet.h"
#include "dsp/PackedRealFft.h"
#include "dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#if QUORVEL_USE_FFTW
#include <fftw3.h>
#endif

namespace
{
using Spectrum = std::vector<std::complex<double>>;

// exp (sign·2πi·m/n) for m = 0…n−1, so that a direct DFT indexes (b·k) mod n.
Spectrum twiddles (int n, double sign)
{
    Spectrum table (static_cast<size_t> (n));
    for (int m = 0; m < n; ++m)
        table[size_t (m)] = std::polar (1.0, sign * 2.0 * juce::MathConstants<double>::pi * m / n);
    return table;
}

std::vector<float> noise (int count, int seed)
{
    juce::Random random (seed);
    std::vector<float> values (static_cast<size_t> (count));
    for (auto& v : values)
        v = random.nextFloat() - 0.5f;
    return values;
}

// Largest error relative to the largest reference value.
double relativeError (const Spectrum& actual, const Spectrum& reference)
{
    double error = 0.0, scale = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        error = std::max (error, std::abs (actual[i] - reference[i]));
        scale = std::max (scale, std::abs (reference[i]));
    }
    return error / scale;
}

// Largest error of fft.forward() against a direct DFT, relative to the largest
// bin, at one order.
template <typename Fft>
double forwardError (Fft& fft, int order)
{
    const int n = 1 << order;
    const auto input = noise (n, order);
    const auto w = twiddles (n, -1.0);
    std::copy (input.begin(), input.end(), fft.signal());
    fft.forward();

    const float* bins = fft.spectrum();
    Spectrum actual, reference;
    for (int b = 0; b <= n / 2; ++b)
    {
        std::complex<double> sum;
        for (int k = 0; k < n; ++k)
            sum += double (input[size_t (k)]) * w[size_t (b) * size_t (k) % size_t (n)];
        reference.push_back (sum);
        actual.emplace_back (bins[2 * b], bins[2 * b + 1]);
    }
    return relativeError (actual, reference);
}
} // namespace

TEST (RealFft, ForwardTransformMatchesADirectDft)
{
    RealFft fft (13);
    EXPECT_LT (forwardError (fft, 13), 1.0e-5);
}

TEST (PackedRealFft, MatchesADirectDftAtEveryOrderUsedOnEitherPath)
{
    // A wrong twiddle or a bin split from the wrong mirror is off by the
    // size of a bin, far beyond rounding. The SSE2 and AVX paths of the
    // split round alike, so the bins are the same whichever runs.
    for (int order = 10; order <= 13; ++order)
    {
        const auto sse2 = [order]
        {
            const InstructionSet::ScopedBaseline baseline;
            return std::make_unique<PackedRealFft> (order);
        }();
        PackedRealFft fastest (order);
        EXPECT_LT (forwardError (*sse2, order), 1.0e-6) << "order " << order;
        EXPECT_LT (forwardError (fastest, order), 1.0e-6) << "order " << order;
        EXPECT_TRUE (std::equal (sse2->spectrum(), sse2->spectrum() + (1 << order) + 2, fastest.spectrum())) << "order " << order;
        for (int j = 0; j < PackedRealFft::spectrumPadding; ++j)
            EXPECT_EQ (fastest.spectrum()[(1 << order) + 2 + j], 0.0f) << "order " << order << " padding " << j;
    }
}

TEST (RealFft, InverseTransformMatchesADirectDftWithItsNormalisation)
{
    constexpr int order = 13, n = 1 << order;
    const auto re = noise (n / 2 + 1, 21), im = noise (n / 2 + 1, 22);
    const auto w = twiddles (n, 1.0);

    // A Hermitian spectrum: bins 0 and n/2 are real.
    RealFft fft (order);
    std::vector<float> spectrum (size_t (n + 2));
    for (int b = 0; b <= n / 2; ++b)
    {
        spectrum[size_t (2 * b)] = re[size_t (b)];
        spectrum[size_t (2 * b + 1)] = b == 0 || b == n / 2 ? 0.0f : im[size_t (b)];
    }
    std::copy (spectrum.begin(), spectrum.end(), fft.spectrum());
    fft.inverse();

    Spectrum actual, reference;
    for (int k = 0; k < n; ++k)
    {
        // x[k] = (X[0] + X[n/2]·(−1)^k + 2·Σ Re (X[b]·w^(bk))) / n
        double sum = spectrum[0] + (k % 2 == 0 ? 1.0 : -1.0) * spectrum[size_t (n)];
        for (int b = 1; b < n / 2; ++b)
            sum += 2.0
                   * (std::complex<double> (spectrum[size_t (2 * b)], spectrum[size_t (2 * b + 1)])
                      * w[size_t (b) * size_t (k) % size_t (n)])
                         .real();
        reference.emplace_back (sum / n);
        actual.emplace_back (fft.signal()[k] * fft.inverseScale());
    }
    EXPECT_LT (relativeError (actual, reference), 1.0e-5);
}

#if QUORVEL_USE_FFTW
// Once the FFTs have been made, FFTW holds measured plans for exactly the
// problems they pose (out of place between buffers from fftwf_alloc,
// unbuffered): a wisdom-only planner finds them without measuring anything.
TEST (RealFft, CompiledWisdomHoldsMeasuredPlansForTheProblemsPosed)
{
    const RealFft fft (13);
    const std::unique_ptr<float, decltype (&fftwf_free)> signal (fftwf_alloc_real (size_t (1) << 13), &fftwf_free);
    const std::unique_ptr<fftwf_complex, decltype (&fftwf_free)> spectrum (fftwf_alloc_complex ((size_t (1) << 12) + 1), &fftwf_free);
    auto* real = signal.get();
    auto* complex = spectrum.get();
    constexpr unsigned flags = FFTW_MEASURE | FFTW_NO_BUFFERING | FFTW_WISDOM_ONLY;

    const auto found = [] (fftwf_plan plan)
    {
        const bool ok = plan != nullptr;
        if (ok)
            fftwf_destroy_plan (plan);
        return ok;
    };
    for (int order = 9; order <= 12; ++order)
        EXPECT_TRUE (found (fftwf_plan_dft_1d (1 << order, reinterpret_cast<fftwf_complex*> (real), complex, FFTW_FORWARD, flags)))
            << "c2c order " << order;
    EXPECT_TRUE (found (fftwf_plan_dft_r2c_1d (1 << 13, real, complex, flags))) << "r2c order 13";
    EXPECT_TRUE (found (fftwf_plan_dft_c2r_1d (1 << 13, complex, real, flags))) << "c2r order 13";
}
#endif
