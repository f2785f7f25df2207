#pragma once

#include "render/LevelStats.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace Render
{
// The bar line: "[#########...........]  45%  38.2x real time  0:12 left".
// fraction 0..1; speed in audio seconds per second (0 while unknown).
juce::String progressLine (double fraction, double speed, double secondsLeft, int barWidth = 30);

// "1:05", "12:00", "1:02:03"; negative or unknown as "-:--".
juce::String formatClock (double seconds);

// "-6.0" dBFS, or "-inf" for silence.
juce::String formatDb (double dB);

// What a finished render reports in its one closing line.
struct RenderSummary
{
    double audioSeconds = 0.0, wallSeconds = 0.0;
    LevelStats input, output;
    int latency = 0;
    bool latencyKept = false;
};

juce::String summaryLine (const RenderSummary& summary);

// Redraws the bar on a terminal a few times a second; does nothing when
// the stream is not a terminal or the user asked for quiet.
class ProgressDisplay
{
public:
    ProgressDisplay (std::FILE* stream, bool enabled);

    // Safe to call for every block: redraws at most five times a second.
    void update (double fraction, double audioSecondsDone);

    // Removes the bar, so the next line starts clean.
    void finish();

    static bool isTerminal (std::FILE* stream);

private:
    std::FILE* stream;
    bool enabled, drawn = false;
    double startTime, lastDraw = -1.0;
};
} // namespace Render
