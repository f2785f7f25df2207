#pragma once

#include "dsp/BandParams.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Linear-phase FIR equaliser: the product of the enabled bands' static
// magnitudes as a 4096-tap Kaiser-windowed kernel, applied by 8192-point
// overlap-add on 512-sample blocks. Latency 2560 samples.
class LinearPhaseEngine
{
public:
    static constexpr int latencySamples = 2560;

    LinearPhaseEngine();

    void prepare (double fs);
    void reset() noexcept;

    // Redesigns the kernel at the next block if the settings differ from the
    // ones it was designed from; then filters both channels in place.
    void process (const std::vector<BandParams>& bands, float* left, float* right, int n) noexcept;

    int getKernelDesignCount() const noexcept { return designCount; }

private:
    void updateKernel() noexcept;
    void convolveBlock (const float* input, float* output, float* overlap) noexcept;

    double sampleRate = 48000.0;
    bool dirty = true;
    std::vector<BandParams> bandCopy;
    juce::dsp::FFT fft { 13 };
    std::vector<float> kernel, kernelSpectrum, designBuffer, workBuffer;
    std::vector<float> inputLeft, inputRight, outputLeft, outputRight, overlapLeft, overlapRight;
    int position = 0;
    int designCount = 0;
};

int latencyForMode (int mode) noexcept;
