#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Every benchmark program runs with JUCE's message manager in place, as a
// host's processor would.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
