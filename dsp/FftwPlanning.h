#pragma once

#include "dsp/FftWisdom.h"

#include <fftw3.h>

#include <memory>
#include <mutex>

// What every FFTW engine of ours shares when it plans.
namespace FftwPlanning
{
// FFTW's planner is not thread-safe, and its wisdom is process-wide: every
// plan is made and destroyed under this lock, and the compiled-in wisdom is
// imported under it by the first engine.
inline std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Call with plannerLock() held.
inline void importCompiledWisdom()
{
    [[maybe_unused]] static const bool imported = fftwf_import_wisdom_from_string (compiledFftWisdom()) != 0;
}

// Unbuffered plans only: a buffered one allocates its buffer on every run.
constexpr unsigned planFlags = FFTW_NO_BUFFERING;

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
using Buffer = std::unique_ptr<T, decltype (&fftwf_free)>;
} // namespace FftwPlanning
