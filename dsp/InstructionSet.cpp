#include "dsp/InstructionSet.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace InstructionSet
{
namespace
{
// Read from the environment at the first question, so that a setting made
// before the process starts holds for everything it runs.
std::atomic<Level>& allowed() noexcept
{
    static std::atomic<Level> level { allowedBy (std::getenv ("QUORVEL_SIMD"), detected()) };
    return level;
}
} // namespace

Level detected() noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The compiler's checks include the operating system's support for the
    // wide registers' state, not only the processor's flags.
    static const Level level = __builtin_cpu_supports ("avx2") ? Level::avx2 : __builtin_cpu_supports ("avx") ? Level::avx : Level::sse2;
    return level;
#else
    return Level::sse2;
#endif
}

Level allowedBy (const char* setting, Level detectedLevel) noexcept
{
    return setting != nullptr && std::strcmp (setting, "sse2") == 0 ? Level::sse2 : detectedLevel;
}

Level widest() noexcept { return allowed().load (std::memory_order_relaxed); }

ScopedBaseline::ScopedBaseline() noexcept :
    previous (allowed().exchange (Level::sse2))
{
}

ScopedBaseline::~ScopedBaseline() { allowed().store (previous); }
} // namespace InstructionSet
