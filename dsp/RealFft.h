#pragma once

#include <memory>

// A real FFT of 2^order points (orders 10 to 13), in place on 2^(order + 1)
// floats. forward leaves the complex bins 0 … N/2 interleaved (re, im) in the
// first N + 2 floats; inverse reads them back and leaves x[0 … N−1],
// normalised by 1/N. Made on the message thread. forward and inverse take no
// lock, and an instance runs one transform at a time (it owns its buffers).
// The transforms the product runs (forward at orders 10 to 13, inverse at 13)
// allocate nothing, so they may run on the audio thread: on FFTW their plans
// are measured at build time and kept only if they run without allocating,
// and FFTW's quick plans, which stand in where that wisdom does not apply,
// allocate nothing at those sizes either (an inverse of order 10 would).
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    void forward (float* data) const noexcept;
    void inverse (float* data) const noexcept;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
};
