#pragma once

#include <memory>

// A real FFT of N = 2^order points (orders 10 to 13) between two buffers of
// its own, aligned for SIMD: callers write the signal or the bins straight
// into them and read the result where the transform leaves it. forward
// reads the N floats of signal() and leaves the complex bins 0 … N/2 as
// (re, im) pairs in spectrum(). inverse
// reads those bins, may overwrite them, and leaves x[k] / inverseScale() in
// signal(): scaled by N where the engine leaves the inverse unnormalised, so
// callers fold the 1/N into a pass of their own.
// Made on the message thread. forward and inverse take no lock. The Linear
// Phase engine runs both at order 13 on the audio thread, where they allocate
// nothing: on FFTW their plans are measured at build time and kept only if
// they run without allocating, and FFTW's quick plans, which stand in where
// that wisdom does not apply, allocate nothing at that size either (an
// inverse of order 10 would).
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    float* signal() noexcept { return signalData; }
    float* spectrum() noexcept { return spectrumData; }
    float inverseScale() const noexcept { return scale; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
    float* signalData;
    float* spectrumData;
    float scale;
};
