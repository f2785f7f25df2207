#include "dsp/RealFft.h"

#if QUORVEL_USE_FFTW
 #include "dsp/FftWisdom.h"

 #include <fftw3.h>

 #include <mutex>

// FFTW's plans are our own rather than juce::dsp::FFT's: JUCE plans only
// FFTW_ESTIMATE with buffered solvers allowed, and a buffered plan allocates
// its buffer on every execution. FFTW_NO_BUFFERING plans allocate nothing.
namespace
{
constexpr unsigned planFlags = FFTW_UNALIGNED | FFTW_NO_BUFFERING;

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
} // namespace

struct RealFft::Engine
{
    explicit Engine (int order) : size (1 << order)
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        [[maybe_unused]] static const bool imported = fftwf_import_wisdom_from_string (compiledFftWisdom()) != 0;

        // Planned in place on a scratch buffer with the alignment the wisdom
        // was measured with; FFTW_UNALIGNED lets it run on any buffer.
        auto* complex = fftwf_alloc_complex (size_t (size));
        auto* real = reinterpret_cast<float*> (complex);
        r2c = planFromWisdom ([&] (unsigned flags) { return fftwf_plan_dft_r2c_1d (size, real, complex, flags); });
        c2r = planFromWisdom ([&] (unsigned flags) { return fftwf_plan_dft_c2r_1d (size, complex, real, flags); });
        fftwf_free (complex);
    }

    ~Engine()
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        fftwf_destroy_plan (r2c);
        fftwf_destroy_plan (c2r);
    }

    void forward (float* data) const noexcept { fftwf_execute_dft_r2c (r2c, data, reinterpret_cast<fftwf_complex*> (data)); }

    void inverse (float* data) const noexcept
    {
        fftwf_execute_dft_c2r (c2r, reinterpret_cast<fftwf_complex*> (data), data);
        const float scale = 1.0f / float (size);
        for (int i = 0; i < size; ++i)
            data[i] *= scale;
    }

    int size;
    fftwf_plan r2c = nullptr, c2r = nullptr;
};
#else
 #include <juce_dsp/juce_dsp.h>

// JUCE's own engine, which allocates nothing once made.
struct RealFft::Engine
{
    explicit Engine (int order) : fft (order) {}

    void forward (float* data) const noexcept { fft.performRealOnlyForwardTransform (data, true); }
    void inverse (float* data) const noexcept { fft.performRealOnlyInverseTransform (data); }

    juce::dsp::FFT fft;
};
#endif

RealFft::RealFft (int order) : engine (std::make_unique<Engine> (order)) {}
RealFft::~RealFft() = default;

void RealFft::forward (float* data) const noexcept { engine->forward (data); }
void RealFft::inverse (float* data) const noexcept { engine->inverse (data); }
