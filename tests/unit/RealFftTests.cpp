#include "dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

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
} // namespace

TEST (RealFft, ForwardTransformsMatchADirectDftAtEveryOrderUsed)
{
    for (int order = 10; order <= 13; ++order)
    {
        const int n = 1 << order;
        const auto input = noise (n, order);
        const auto w = twiddles (n, -1.0);

        std::vector<float> data (size_t (2 * n), 0.0f);
        std::copy (input.begin(), input.end(), data.begin());
        RealFft (order).forward (data.data());

        Spectrum actual, reference;
        for (int b = 0; b <= n / 2; ++b)
        {
            std::complex<double> sum;
            for (int k = 0; k < n; ++k)
                sum += double (input[size_t (k)]) * w[size_t (b) * size_t (k) % size_t (n)];
            reference.push_back (sum);
            actual.emplace_back (data[size_t (2 * b)], data[size_t (2 * b + 1)]);
        }
        EXPECT_LT (relativeError (actual, reference), 1.0e-5) << "order " << order;
    }
}

TEST (RealFft, InverseTransformMatchesADirectDftWithItsNormalisation)
{
    constexpr int order = 13, n = 1 << order;
    const auto re = noise (n / 2 + 1, 21), im = noise (n / 2 + 1, 22);
    const auto w = twiddles (n, 1.0);

    // A Hermitian spectrum: bins 0 and n/2 are real.
    std::vector<float> data (size_t (2 * n), 0.0f);
    for (int b = 0; b <= n / 2; ++b)
    {
        data[size_t (2 * b)] = re[size_t (b)];
        data[size_t (2 * b + 1)] = b == 0 || b == n / 2 ? 0.0f : im[size_t (b)];
    }
    const std::vector<float> spectrum (data.begin(), data.begin() + n + 2);
    RealFft (order).inverse (data.data());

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
        actual.emplace_back (data[size_t (k)]);
    }
    EXPECT_LT (relativeError (actual, reference), 1.0e-5);
}

#if QUORVEL_USE_FFTW
// Once an FFT has been made, FFTW holds measured plans for exactly the
// problems RealFft poses (out of place between buffers from fftwf_alloc,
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
    for (int order = 10; order <= 13; ++order)
        EXPECT_TRUE (found (fftwf_plan_dft_r2c_1d (1 << order, real, complex, flags))) << "r2c order " << order;
    EXPECT_TRUE (found (fftwf_plan_dft_c2r_1d (1 << 13, complex, real, flags))) << "c2r order 13";
}
#endif
