#include "dsp/FftPlans.h"

#if JUCE_DSP_USE_STATIC_FFTW
 #include "dsp/FftWisdom.h"

 #include <fftw3.h>

 #include <mutex>
#endif

juce::dsp::FFT makeFft (int order)
{
#if JUCE_DSP_USE_STATIC_FFTW
    // Wisdom is process-wide, so one import serves every instance. FFTW
    // refuses wisdom from another version or build, and a plan whose wisdom
    // does not apply on this CPU is planned afresh, so a failed import costs
    // only the speed. FFTW's planner is not thread-safe: call_once holds every
    // caller until the import is done, and JUCE plans (under its own lock)
    // only after it, as every FFT here is built through this function.
    static std::once_flag imported;
    std::call_once (imported, [] { fftwf_import_wisdom_from_string (compiledFftWisdom()); });
#endif
    return juce::dsp::FFT (order);
}
