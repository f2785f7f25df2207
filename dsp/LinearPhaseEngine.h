#pragma once

#include "dsp/BandParams.h"
#include "dsp/DspTypes.h"
#include "dsp/RealFft.h"

#include <array>
#include <vector>

// Linear-phase FIR equaliser: the product of the enabled bands' static
// magnitudes as a 4096-tap Kaiser-windowed kernel, applied by 8192-point
// overlap-add on 512-sample blocks. Latency 2560 samples. Audio thread only;
// every buffer is sized at construction.
class LinearPhaseEngine
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int kernelSize = 4096;
    static constexpr int kernelCentre = kernelSize / 2;
    static constexpr int blockSize = 512;
    static constexpr int overlapSize = kernelSize - 1;
    static constexpr int latencySamples = blockSize + kernelCentre;

    using BandSettings = std::array<BandParams, numBands>;

    LinearPhaseEngine();

    void prepare (double fs);
    // Clears the FIFO and the convolution tails; the kernel stays.
    void reset() noexcept;

    // Marks the kernel for redesign if the settings differ from the ones it
    // was designed from.
    void setBands (const BandSettings& bands) noexcept;

    // Redesigns the kernel if due, then filters both channels in place.
    void process (float* left, float* right, int numSamples) noexcept;

    void updateKernel() noexcept;
    void convolveBlock (const float* input, float* output, float* overlap) noexcept;
    // False when a block or tail holds NaN or infinity.
    bool isFinite() const noexcept;

    bool isDirty() const noexcept { return dirty; }
    int getKernelDesignCount() const noexcept { return designCount; }
    const std::vector<float>& getKernel() const noexcept { return kernel; }

private:
    void accumulateBand (const BandParams& band) noexcept;

    double sampleRate = 48000.0;
    bool dirty = true;
    BandSettings bandCopy {};
    RealFft fft { fftOrder };
    std::vector<float> kernel;
    // The kernel's spectrum H, bins 0..4096 as pairs laid out for a complex
    // multiply without shuffles: (Re H, Re H) and (−Im H, Im H).
    std::vector<float> spectrumReal, spectrumImag;
    std::vector<float> inputLeft, inputRight, outputLeft, outputRight, overlapLeft, overlapRight;
    int position = 0;
    int designCount = 0;

    // The Kaiser window does not depend on the sample rate, and the bins'
    // trigonometry changes only with it: both are kept between designs.
    std::vector<double> window;
    std::vector<double> cosW, sinW, cos2W, sin2W;
    std::vector<double> magnitudeSquared;
};

int latencyForMode (int mode) noexcept;
