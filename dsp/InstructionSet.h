#pragma once

// Which of the DSP's vector paths may run. Every runtime choice of a path
// asks here, so that one setting holds all of them to the x86-64 baseline:
// QUORVEL_SIMD=sse2 in the environment when the process first asks, or a
// ScopedBaseline. Every path gives the same samples; the setting serves a
// processor whose wider units misbehave, and tests of the baseline paths.
// FFTW's transforms choose their own instructions and do not ask.
namespace InstructionSet
{
// Each level includes those before it.
enum class Level
{
    sse2,
    avx,
    avx2
};

// What this processor and its operating system run, detected once.
Level detected() noexcept;

// The level a value of QUORVEL_SIMD (nullptr when unset) allows on a
// processor of the detected level: "sse2" holds it to sse2, anything else
// leaves it as detected.
Level allowedBy (const char* setting, Level detectedLevel) noexcept;

// The widest level the paths may use now. One atomic load: ask once per
// block, or when an object is made or prepared (each header says when).
Level widest() noexcept;

inline bool allows (Level level) noexcept { return widest() >= level; }

// Holds widest() at sse2 while it lives, for tests: objects that choose
// their path when made or prepared must be made or prepared after it. Not
// for use while audio runs on another thread.
class ScopedBaseline
{
public:
    ScopedBaseline() noexcept;
    ~ScopedBaseline();

    ScopedBaseline (const ScopedBaseline&) = delete;
    ScopedBaseline& operator= (const ScopedBaseline&) = delete;

private:
    Level previous;
};
} // namespace InstructionSet
