#include "dsp/LinearPhaseEngine.h"

#include "dsp/FilterDesign.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

int latencyForMode (int mode) noexcept
{
    return mode == static_cast<int> (ProcessingMode::LinearPhase) ? LinearPhaseEngine::latencySamples : 0;
}

namespace
{
constexpr double kaiserBeta = 6.0;
constexpr int maxSections = 8;

// Zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0 (double x) noexcept
{
    const double half = 0.5 * x;
    double sum = 1.0, term = 1.0;
    for (int m = 1; m < 20; ++m)
    {
        term *= half / m;
        const double squared = term * term;
        sum += squared;
        if (squared < 1.0e-12)
            break;
    }
    return sum;
}
} // namespace

LinearPhaseEngine::LinearPhaseEngine() :
    kernel (kernelSize),
    spectrumReal (2 * numBins),
    spectrumImag (2 * numBins),
    inputLeft (blockSize),
    inputRight (blockSize),
    outputLeft (blockSize),
    outputRight (blockSize),
    overlapLeft (overlapSize),
    overlapRight (overlapSize),
    window (kernelSize),
    cosW (numBins),
    sinW (numBins),
    cos2W (numBins),
    sin2W (numBins),
    magnitudeSquared (numBins)
{
    const double i0Beta = besselI0 (kaiserBeta);
    for (int k = 0; k < kernelSize; ++k)
    {
        const double t = double (k - kernelCentre) / kernelCentre;
        window[size_t (k)] = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - t * t))) / i0Beta;
    }

    // Bin b sits at b·fs/8192, so its angular frequency is the same at every sample rate.
    for (int b = 0; b < numBins; ++b)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * b / fftSize;
        cosW[size_t (b)] = std::cos (w);
        sinW[size_t (b)] = std::sin (w);
        cos2W[size_t (b)] = std::cos (2.0 * w);
        sin2W[size_t (b)] = std::sin (2.0 * w);
    }
}

void LinearPhaseEngine::prepare (double fs)
{
    sampleRate = fs;
    dirty = true;
    reset();
}

void LinearPhaseEngine::reset() noexcept
{
    for (auto* buffer : { &inputLeft, &inputRight, &outputLeft, &outputRight, &overlapLeft, &overlapRight })
        std::fill (buffer->begin(), buffer->end(), 0.0f);
    position = 0;
}

bool LinearPhaseEngine::isFinite() const noexcept
{
    // In double precision no sum of floats overflows: only NaN and infinity
    // make it non-finite.
    double sum = 0.0;
    for (const auto* buffer : { &outputLeft, &outputRight, &overlapLeft, &overlapRight })
        for (const float x : *buffer)
            sum += x;
    return std::isfinite (sum);
}

void LinearPhaseEngine::setBands (const BandSettings& bands) noexcept
{
    if (bands != bandCopy)
    {
        bandCopy = bands;
        dirty = true;
    }
}

void LinearPhaseEngine::process (float* left, float* right, int numSamples) noexcept
{
    if (dirty)
        updateKernel();

    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (numSamples - done, blockSize - position);
        // One NaN or infinity would spread through a whole transform and
        // the 4095-sample tail after it: such samples enter as silence.
        const auto finiteOrZero = [] (float x) { return std::isfinite (x) ? x : 0.0f; };
        std::transform (left + done, left + done + count, inputLeft.data() + position, finiteOrZero);
        std::transform (right + done, right + done + count, inputRight.data() + position, finiteOrZero);
        std::copy_n (outputLeft.data() + position, count, left + done);
        std::copy_n (outputRight.data() + position, count, right + done);
        done += count;
        position += count;

        if (position == blockSize)
        {
            convolveBlock (inputLeft.data(), outputLeft.data(), overlapLeft.data());
            convolveBlock (inputRight.data(), outputRight.data(), overlapRight.data());
            position = 0;
            // Finite samples near the float limit can still overflow the
            // transform; the next block starts from silence then.
            if (! isFinite())
                reset();
        }
    }
}

void LinearPhaseEngine::accumulateBand (const BandParams& band) noexcept
{
    std::array<BiquadSection, maxSections> sections {};
    const int count = std::min (sectionCount (band), maxSections);
    const double f = designFrequency (band.freq, sampleRate);
    const double q = effectiveQ (band);
    for (int k = 0; k < count; ++k)
        designBandSection (sections[size_t (k)], band, sampleRate, k, f, q, band.gain);

    // magnitudeAt squared, with the bins' trigonometry taken from the tables;
    // the square root is taken once per bin after all bands.
    for (int k = 0; k < count; ++k)
    {
        const auto& s = sections[size_t (k)];
        const double b0 = s.tb0, b1 = s.tb1, b2 = s.tb2, a1 = s.ta1, a2 = s.ta2;
        for (size_t b = 0; b < size_t (numBins); ++b)
        {
            const double nr = b0 + b1 * cosW[b] + b2 * cos2W[b];
            const double ni = b1 * sinW[b] + b2 * sin2W[b];
            const double dr = 1.0 + a1 * cosW[b] + a2 * cos2W[b];
            const double di = a1 * sinW[b] + a2 * sin2W[b];
            magnitudeSquared[b] *= (nr * nr + ni * ni) / (dr * dr + di * di + 1.0e-24);
        }
    }
}

void LinearPhaseEngine::updateKernel() noexcept
{
    dirty = false;
    ++designCount;

    std::fill (magnitudeSquared.begin(), magnitudeSquared.end(), 1.0);
    for (const auto& band : bandCopy)
        if (band.enabled)
            accumulateBand (band);

    // The real inverse transform reads bins 0..4096 and takes the upper half
    // as their mirror image, so the even spectrum needs only the lower half.
    float* bins = fft.spectrum();
    float* x = fft.signal();
    std::fill_n (bins, 2 * numBins, 0.0f);
    for (size_t b = 0; b < size_t (numBins); ++b)
        bins[2 * b] = static_cast<float> (std::sqrt (magnitudeSquared[b]));
    fft.inverse();

    // Rotate the zero-phase response so that its centre lands on tap 2048.
    const float scale = fft.inverseScale();
    for (int k = 0; k < kernelSize; ++k)
    {
        const float tap = x[(k + fftSize - kernelCentre) % fftSize] * scale;
        kernel[size_t (k)] = static_cast<float> (tap * window[size_t (k)]);
    }

    std::copy (kernel.begin(), kernel.end(), x);
    std::fill (x + kernelSize, x + fftSize, 0.0f);
    fft.forward();
    for (size_t b = 0; b < size_t (numBins); ++b)
    {
        const float re = bins[2 * b], im = bins[2 * b + 1];
        spectrumReal[2 * b] = re;
        spectrumReal[2 * b + 1] = re;
        spectrumImag[2 * b] = -im;
        spectrumImag[2 * b + 1] = im;
    }
}

void LinearPhaseEngine::convolveBlock (const float* input, float* output, float* overlap) noexcept
{
    float* x = fft.signal();
    std::copy_n (input, blockSize, x);
    std::fill (x + blockSize, x + fftSize, 0.0f);
    fft.forward();

    // (xr·hr − xi·hi, xi·hr + xr·hi), rounded exactly as the textbook form.
    float* bins = fft.spectrum();
    const float* hr = spectrumReal.data();
    const float* hi = spectrumImag.data();
    for (int j = 0; j < 2 * numBins; j += 2)
    {
        const float xr = bins[j], xi = bins[j + 1];
        bins[j] = xr * hr[j] + xi * hi[j];
        bins[j + 1] = xi * hr[j + 1] + xr * hi[j + 1];
    }
    fft.inverse();

    // y = the inverse's output times its scale, rounded as its own pass would.
    const float* y = fft.signal();
    const float scale = fft.inverseScale();
    for (int j = 0; j < blockSize; ++j)
        output[j] = overlap[j] + y[j] * scale;
    for (int j = 0; j < overlapSize - blockSize; ++j)
        overlap[j] = overlap[j + blockSize] + y[blockSize + j] * scale;
    for (int j = overlapSize - blockSize; j < overlapSize; ++j)
        overlap[j] = y[blockSize + j] * scale;
}
