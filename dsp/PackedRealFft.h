#pragma once

#include <memory>
#include <vector>

// A forward real FFT of N = 2^order points (orders 10 to 13): a complex FFT
// of N/2 points on the samples paired as x[2n] + i·x[2n+1], then a pass that
// splits its bins into the real signal's. FFTW's own real transforms run
// that pass with two-wide vectors, where it costs nearly as much as the
// complex transform. Callers write the N samples into signal(); forward
// leaves the bins 0 … N/2 as (re, im) pairs in spectrum(), followed by
// spectrumPadding zeros. Made on the message thread; forward takes no lock
// and allocates nothing (on FFTW, from plans measured at build time).
class PackedRealFft
{
public:
    // Floats past the last bin that stay zero, so that vector reads may run
    // over the end of the bins.
    static constexpr int spectrumPadding = 8;

    // The split runs on AVX where InstructionSet allows it when the
    // transform is made, otherwise on SSE2; both round alike.
    explicit PackedRealFft (int order);
    ~PackedRealFft();

    PackedRealFft (const PackedRealFft&) = delete;
    PackedRealFft& operator= (const PackedRealFft&) = delete;

    float* signal() noexcept { return signalData; }
    const float* spectrum() const noexcept { return spectrumData; }

    void forward() noexcept;

    bool splitsOnAvx() const noexcept { return avx; }

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
    float* signalData;
    float* spectrumData;
    int size;
    // For every four bins k … k + 3 of the split: ½·Re w^k, −½·Re w^k and the
    // same of the next three, then ½·Im w^k twice and the same of the next three.
    std::vector<float> twiddles;
    bool avx;
};
