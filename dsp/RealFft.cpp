#include "dsp/RealFft.h"

#if QUORVEL_USE_FFTW
#include "dsp/FftwPlanning.h"

// FFTW's plans are our own rather than juce::dsp::FFT's: JUCE plans only
// FFTW_ESTIMATE with buffered solvers allowed, and a buffered plan allocates
// its buffer on every execution. Unbuffered plans run in place and unaligned
// at less than half their speed, so the transforms run out of place between
// two aligned buffers, which callers fill and read directly.
struct RealFft::Engine
{
    explicit Engine (int order) :
        size (1 << order),
        real (fftwf_alloc_real (size_t (size)), &fftwf_free),
        bins (fftwf_alloc_complex (size_t (size / 2 + 1)), &fftwf_free)
    {
        using namespace FftwPlanning;
        const std::lock_guard<std::mutex> lock (plannerLock());
        importCompiledWisdom();
        r2c = planFromWisdom ([this] (unsigned flags) { return fftwf_plan_dft_r2c_1d (size, real.get(), bins.get(), flags); });
        c2r = planFromWisdom ([this] (unsigned flags) { return fftwf_plan_dft_c2r_1d (size, bins.get(), real.get(), flags); });
    }

    ~Engine()
    {
        const std::lock_guard<std::mutex> lock (FftwPlanning::plannerLock());
        fftwf_destroy_plan (r2c);
        fftwf_destroy_plan (c2r);
    }

    float* signal() const noexcept { return real.get(); }
    float* spectrum() const noexcept { return reinterpret_cast<float*> (bins.get()); }
    float inverseScale() const noexcept { return 1.0f / float (size); }

    void forward() const noexcept { fftwf_execute (r2c); }
    void inverse() const noexcept { fftwf_execute (c2r); }

    int size;
    FftwPlanning::Buffer<float> real;
    FftwPlanning::Buffer<fftwf_complex> bins;
    fftwf_plan r2c = nullptr, c2r = nullptr;
};
#else
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

// JUCE's own engine, which allocates nothing once made. It transforms in
// place on 2N floats, so the signal is copied in and out of that work space.
struct RealFft::Engine
{
    explicit Engine (int order) :
        size (1 << order),
        fft (order),
        real (size_t (size)),
        work (size_t (2 * size))
    {
    }

    float* signal() noexcept { return real.data(); }
    float* spectrum() noexcept { return work.data(); }
    float inverseScale() const noexcept { return 1.0f; }

    void forward() noexcept
    {
        std::copy (real.begin(), real.end(), work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);
    }

    void inverse() noexcept
    {
        fft.performRealOnlyInverseTransform (work.data());
        std::copy_n (work.begin(), size, real.begin());
    }

    int size;
    juce::dsp::FFT fft;
    std::vector<float> real, work;
};
#endif

RealFft::RealFft (int order) :
    engine (std::make_unique<Engine> (order)),
    signalData (engine->signal()),
    spectrumData (engine->spectrum()),
    scale (engine->inverseScale())
{
}
RealFft::~RealFft() = default;

void RealFft::forward() noexcept { engine->forward(); }
void RealFft::inverse() noexcept { engine->inverse(); }
