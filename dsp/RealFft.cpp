#include "dsp/RealFft.h"

#if QUORVEL_USE_FFTW
#include "dsp/FftWisdom.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

// FFTW's plans are our own rather than juce::dsp::FFT's: JUCE plans only
// FFTW_ESTIMATE with buffered solvers allowed, and a buffered plan allocates
// its buffer on every execution. Unbuffered plans run in place and unaligned
// at less than half their speed, so the transforms run out of place between
// two aligned buffers of the instance's own, the copies in and out costing
// far less than they save.
namespace
{
constexpr unsigned planFlags = FFTW_NO_BUFFERING;

// FFTW's planner is not thread-safe, and its wisdom is process-wide: every
// plan is made and destroyed under this lock, and the compiled-in wisdom is
// imported under it by the first instance.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// The plan measured at build time; where FFTW refuses that wisdom (another
// version or CPU), a quick one of the same kind.
template <typename MakePlan>
fftwf_plan planFromWisdom (MakePlan&& makePlan)
{
    if (auto* plan = makePlan (FFTW_MEASURE | FFTW_WISDOM_ONLY | planFlags))
        return plan;
    return makePlan (FFTW_ESTIMATE | planFlags);
}

template <typename T>
using FftwBuffer = std::unique_ptr<T, decltype (&fftwf_free)>;
} // namespace

struct RealFft::Engine
{
    explicit Engine (int order) :
        size (1 << order),
        real (fftwf_alloc_real (size_t (size)), &fftwf_free),
        spectrum (fftwf_alloc_complex (size_t (size / 2 + 1)), &fftwf_free)
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        [[maybe_unused]] static const bool imported = fftwf_import_wisdom_from_string (compiledFftWisdom()) != 0;
        r2c = planFromWisdom ([this] (unsigned flags) { return fftwf_plan_dft_r2c_1d (size, real.get(), spectrum.get(), flags); });
        c2r = planFromWisdom ([this] (unsigned flags) { return fftwf_plan_dft_c2r_1d (size, spectrum.get(), real.get(), flags); });
    }

    ~Engine()
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        fftwf_destroy_plan (r2c);
        fftwf_destroy_plan (c2r);
    }

    void forward (float* data) const noexcept
    {
        std::copy_n (data, size, real.get());
        fftwf_execute (r2c);
        std::copy_n (reinterpret_cast<const float*> (spectrum.get()), size + 2, data);
    }

    void inverse (float* data) const noexcept
    {
        std::copy_n (data, size + 2, reinterpret_cast<float*> (spectrum.get()));
        fftwf_execute (c2r);
        const float scale = 1.0f / float (size);
        for (int i = 0; i < size; ++i)
            data[i] = real.get()[i] * scale;
    }

    int size;
    FftwBuffer<float> real;
    FftwBuffer<fftwf_complex> spectrum;
    fftwf_plan r2c = nullptr, c2r = nullptr;
};
#else
#include <juce_dsp/juce_dsp.h>

// JUCE's own engine, which allocates nothing once made.
struct RealFft::Engine
{
    explicit Engine (int order) :
        fft (order)
    {
    }

    void forward (float* data) const noexcept { fft.performRealOnlyForwardTransform (data, true); }
    void inverse (float* data) const noexcept { fft.performRealOnlyInverseTransform (data); }

    juce::dsp::FFT fft;
};
#endif

RealFft::RealFft (int order) :
    engine (std::make_unique<Engine> (order))
{
}
RealFft::~RealFft() = default;

void RealFft::forward (float* data) const noexcept { engine->forward (data); }
void RealFft::inverse (float* data) const noexcept { engine->inverse (data); }
