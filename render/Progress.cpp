/*
 * Formats the text for a running and a finished render, and draws the progress bar in place on a
 * terminal. ProgressDisplay notes the time at construction, so speed and time left are averages
 * since then. update rewrites one line without ending it, so finish has to run before other text
 * goes to the same terminal.
 */
#include "render/Progress.h"

#include <cmath>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Render
{
namespace
{
constexpr double redrawInterval = 0.2;

double now() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

juce::String formatClock (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        return "-:--";
    // Rounds up, so 0.2 s left reads "0:01" and not "0:00". 3723 s gives 1 hour, 2 minutes and 3
    // seconds: "1:02:03".
    const auto total = static_cast<juce::int64> (std::ceil (seconds));
    const auto hours = total / 3600, minutes = (total / 60) % 60, secs = total % 60;
    const auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return hours > 0 ? juce::String (hours) + ":" + two (minutes) + ":" + two (secs) : juce::String (minutes) + ":" + two (secs);
}

juce::String formatDb (double dB) { return std::isfinite (dB) ? juce::String (dB, 1) : juce::String ("-inf"); }

juce::String progressLine (double fraction, double speed, double secondsLeft, int barWidth)
{
    // The clamp keeps both repeat counts from going negative. Rounding down keeps the bar open
    // until the end: 0.995 fills 29 of 30 places and shows 99%.
    const double f = juce::jlimit (0.0, 1.0, std::isfinite (fraction) ? fraction : 0.0);
    const int filled = static_cast<int> (std::floor (f * barWidth));
    juce::String line;
    line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", barWidth - filled) << "] "
         << juce::String (static_cast<int> (std::floor (f * 100.0))).paddedLeft (' ', 3) << "%";
    if (speed > 0.0 && std::isfinite (speed))
        line << "  " << juce::String (speed, 1) << "x real time  " << formatClock (secondsLeft) << " left";
    return line;
}

juce::String summaryLine (const RenderSummary& s)
{
    const double speed = s.wallSeconds > 0.0 ? s.audioSeconds / s.wallSeconds : 0.0;
    juce::String line;
    line << "rendered " << juce::String (s.audioSeconds, 3) << " s in " << juce::String (s.wallSeconds, 2) << " s ("
         << juce::String (speed, 1) << "x real time); in peak " << formatDb (s.input.peakDb()) << " dBFS, RMS "
         << formatDb (s.input.rmsDb()) << " dBFS; out peak " << formatDb (s.output.peakDb()) << " dBFS, RMS " << formatDb (s.output.rmsDb())
         << " dBFS; latency " << s.latency << " samples " << (s.latencyKept ? "kept" : "compensated");
    return line;
}

ProgressDisplay::ProgressDisplay (std::FILE* out, bool enable) :
    stream (out),
    enabled (enable && isTerminal (out)),
    startTime (now())
{
}

bool ProgressDisplay::isTerminal (std::FILE* out)
{
#if JUCE_WINDOWS
    return _isatty (_fileno (out)) != 0;
#else
    return isatty (fileno (out)) != 0;
#endif
}

void ProgressDisplay::update (double fraction, double audioSecondsDone)
{
    if (! enabled)
        return;
    const double t = now();
    // lastDraw is negative until the first draw, so the first call draws at once.
    if (lastDraw >= 0.0 && t - lastDraw < redrawInterval)
        return;
    lastDraw = t;

    const double elapsed = t - startTime;
    const double speed = elapsed > 0.0 ? audioSecondsDone / elapsed : 0.0;
    // Assumes the rest runs at the average pace: 10 s spent on a quarter leaves 10 * 0.75 / 0.25 =
    // 30 s. At fraction 0 the -1 makes formatClock print "-:--".
    const double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : -1.0;
    // The escape code clears what a longer earlier line left behind. With no newline, the flush is
    // what makes the bar appear.
    std::fprintf (stream, "\r%s\033[K", progressLine (fraction, speed, left).toRawUTF8());
    std::fflush (stream);
    drawn = true;
}

void ProgressDisplay::finish()
{
    if (drawn)
    {
        std::fprintf (stream, "\r\033[K");
        std::fflush (stream);
    }
    drawn = false;
}
} // namespace Render
