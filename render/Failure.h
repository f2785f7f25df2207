#pragma once

#include <juce_core/juce_core.h>

#include <variant>

namespace Render
{
// Exit codes: a command line that cannot mean anything, and a render that
// could not be done.
inline constexpr int exitUsage = 2;
inline constexpr int exitFailure = 1;

// A one-line message naming what went wrong and where, with the exit code it
// ends the program with.
struct Failure
{
    int exitCode = exitFailure;
    juce::String message;
};

inline Failure usageFailure (const juce::String& message) { return { exitUsage, message }; }
inline Failure renderFailure (const juce::String& message) { return { exitFailure, message }; }

// A value, or why there is none.
template <typename T>
using Outcome = std::variant<T, Failure>;

template <typename T>
const Failure* failureOf (const Outcome<T>& outcome)
{
    return std::get_if<Failure> (&outcome);
}
} // namespace Render
