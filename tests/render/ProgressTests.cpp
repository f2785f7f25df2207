/*
 * Pins the exact text of the progress and summary lines, which are built from plain numbers, so no
 * render has to run.
 */
#include "render/Progress.h"

#include <gtest/gtest.h>

using namespace Render;

TEST (RenderProgress, BarLineAndClock)
{
    struct Case
    {
        double fraction, speed, left;
        const char* line;
    };
    // The percentage rounds down, so 0.999 shows 99%, while the time left rounds up: 12.2 s reads
    // 0:13. Fractions outside 0 to 1 are clamped, and a negative time means unknown.
    const Case cases[] {
        { 0.0, 0.0, -1.0, "[..........]   0%" },
        { 0.45, 38.24, 12.2, "[####......]  45%  38.2x real time  0:13 left" },
        { 0.999, 100.0, 0.01, "[#########.]  99%  100.0x real time  0:01 left" },
        { 1.0, 2.0, 0.0, "[##########] 100%  2.0x real time  0:00 left" },
        { 1.7, 2.0, 3725.0, "[##########] 100%  2.0x real time  1:02:05 left" },
        { -0.2, 1.0, -1.0, "[..........]   0%  1.0x real time  -:-- left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (progressLine (c.fraction, c.speed, c.left, 10), c.line);
}

TEST (RenderProgress, SummaryLineNamesLevelsAndLatency)
{
    RenderSummary s;
    s.audioSeconds = 60.0;
    s.wallSeconds = 0.5;
    juce::AudioBuffer<float> half (2, 4);
    half.clear();
    half.setSample (0, 0, 0.5f);
    half.setSample (1, 3, -0.5f);
    // One sample of 0.5 among four gives a mean square of 0.0625 and an RMS of 0.25, or -12.0 dB.
    // No output is added, hence -inf.
    s.input.add (half, 2, 0, 4);
    s.latency = 2560;

    EXPECT_EQ (summaryLine (s), "rendered 60.000 s in 0.50 s (120.0x real time); in peak -6.0 dBFS, RMS -12.0 dBFS; "
                                "out peak -inf dBFS, RMS -inf dBFS; latency 2560 samples compensated");
    s.latencyKept = true;
    EXPECT_TRUE (summaryLine (s).endsWith ("latency 2560 samples kept"));
}
