// Real pointer input turns the dials: a drag on REG.GAIN moves band 1's gain
// linearly (0.15 dB per pixel), a drag on REG.FREQ its frequency along the
// logarithmic scale, a wheel notch and an arrow key step them; the page shows
// the processor's values back. The screenshot must show a console that was
// rendered: the palette's colours where the lit A button and a dial's hub
// are, and the pointer of REG.GAIN drawn where 12 dB puts it.
#include "../EditorSession.h"

#include <cmath>

namespace
{
const juce::String gainDial = ".registers [data-unit=\"dB\"]";
const juce::String freqDial = ".registers [data-unit=\"Hz\"]";
const juce::String qDial = ".registers [data-unit=\"Q\"]";

// An element's box in page pixels, which are the editor's at scale 1.
juce::Rectangle<double> pageRect (EditorSession& s, const juce::String& selector)
{
    const auto box = s.evalJson ("(() => { const r = document.querySelector(" + juce::JSON::toString (selector)
                                 + ").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()");
    if (! box.isArray() || box.size() != 4)
        throw ScenarioFailure (("no element " + selector).toStdString());
    return { box[0], box[1], box[2], box[3] };
}

juce::String readout (EditorSession& s, const juce::String& dial)
{
    return s
        .eval ("(() => { const d = document.querySelector(" + juce::JSON::toString (dial)
               + "); return d.querySelector('.enc__value').textContent + ' ' + d.querySelector('.enc__unit').textContent; })()")
        .toString();
}

void expectParam (EditorSession& s, const juce::String& id, float expected, float tolerance)
{
    s.waitUntil (id + " to reach " + juce::String (expected), [&] { return std::abs (s.param (id) - expected) <= tolerance; });
}

void expectReadout (EditorSession& s, const juce::String& dial, const juce::String& text)
{
    juce::String last;
    try
    {
        s.waitUntil ("the dial " + dial + " to read " + text, [&] { return (last = readout (s, dial)) == text; });
    }
    catch (const ScenarioFailure& failure)
    {
        throw ScenarioFailure (std::string (failure.what()) + " (it reads " + last.toStdString() + ")");
    }
}

void expectColour (const juce::Image& image, juce::Point<int> at, juce::Colour expected, int tolerance, const char* what)
{
    const auto seen = EditorSession::pixel (image, at);
    const auto off = [] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)); };
    if (off (seen.getRed(), expected.getRed()) > tolerance || off (seen.getGreen(), expected.getGreen()) > tolerance
        || off (seen.getBlue(), expected.getBlue()) > tolerance)
        throw ScenarioFailure ((juce::String (what) + ": expected " + expected.toDisplayString (false) + " at " + at.toString()
                                + ", the screen shows " + seen.toDisplayString (false))
                                   .toStdString());
}
} // namespace

static const bool registered = registerScenario (
    "DialTurn",
    [] (EditorSession& s)
    {
        s.waitUntil ("a state with 24 bands", [&] { return int (s.eval ("quorvel.bands.length")) == 24; });
        if (s.eval ("document.documentElement.getAttribute('data-theme') || 'dark'").toString() != "dark")
            throw ScenarioFailure ("the console did not start dark");
        // The engine's defaults replace the markup's demonstration values.
        expectReadout (s, gainDial, "0.00 dB");
        // The processor's 1 kHz arrives as 999.99994 (float through the
        // skewed range), which the Hz format shows below the kHz threshold.
        expectReadout (s, freqDial, "1000.00 Hz");
        expectReadout (s, qDial, "1.000 Q");

        const auto gainCentre = s.screenRectOf (gainDial + " .enc__dial").getCentre();
        s.drag (gainCentre, gainCentre.translated (0, -80));
        expectParam (s, "b0_gain", 12.0f, 0.16f);
        expectReadout (s, gainDial, "12.00 dB");

        // 32 px is a tenth of the travel: 1 kHz times 1000^(1/10) on the
        // logarithmic scale (a linear dial would land near 3 kHz).
        const auto freqCentre = s.screenRectOf (freqDial + " .enc__dial").getCentre();
        s.drag (freqCentre, freqCentre.translated (0, -32));
        expectParam (s, "b0_freq", 1000.0f * std::pow (1000.0f, 0.1f), 0.02f);
        expectReadout (s, freqDial, "2.00 kHz");

        // One notch: Q 1 times 600^(1/80).
        s.wheel (s.screenRectOf (qDial + " .enc__dial").getCentre(), 1);
        expectParam (s, "b0_q", 1.083f, 0.0006f);
        expectReadout (s, qDial, "1.083 Q");

        // The drag gave REG.GAIN the keyboard focus: an arrow key adds ten steps.
        s.click (gainCentre);
        s.key ("Up");
        expectParam (s, "b0_gain", 12.1f, 0.006f);
        expectReadout (s, gainDial, "12.10 dB");

        s.pause (400); // let the last ease settle before the picture
        const auto image = s.screenshot ("DialTurn");
        const auto lamp = pageRect (s, "[data-ab=\"a\"]");
        expectColour (image, { int (lamp.getX()) + 3, int (lamp.getCentreY()) }, juce::Colour (0xff9df7ba), 14,
                      "the lit A button's --ink-1 fill");
        const auto dial = pageRect (s, gainDial + " .enc__dial");
        const auto unit = dial.getWidth() / 100.0;
        const auto at = [&] (double x, double y)
        { return juce::Point<int> (juce::roundToInt (dial.getX() + x * unit), juce::roundToInt (dial.getY() + y * unit)); };
        expectColour (image, at (50.0, 68.0), juce::Colour (0xff101d17), 14, "the dial hub's --bg-panel fill");
        // 12.10 dB turns the pointer 68.06 degrees clockwise from straight up.
        const auto turn = juce::degreesToRadians (-135.0 + 270.0 * (12.1 + 24.0) / 48.0);
        const auto along = at (50.0 + 20.0 * std::sin (turn), 50.0 - 20.0 * std::cos (turn));
        if (EditorSession::pixel (image, along).getBrightness() < 0.6f)
            throw ScenarioFailure (("no pointer at " + along.toString() + " of REG.GAIN").toStdString());
        const auto mirrored = at (50.0 - 20.0 * std::sin (turn), 50.0 - 20.0 * std::cos (turn));
        expectColour (image, mirrored, juce::Colour (0xff101d17), 14, "the hub where the pointer is not");
    });
