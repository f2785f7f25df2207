// The response graph with real pointer input: a press on empty graph space
// places a band where it landed, a drag of its node moves the processor's
// frequency and gain, and the curve is redrawn through the new point. Keeps
// a screenshot with a few bands, and logs what a state push costs the page's
// script in this web view.
#include "../EditorSession.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The graph's mapping: log frequency across 20 Hz to 20 kHz, +12 dB at the
// top and -12 dB at the bottom at the start-up range.
double freqAt (double ratioX) { return 20.0 * std::pow (1000.0, ratioX); }
double gainAt (double ratioY) { return (1.0 - 2.0 * ratioY) * 12.0; }

juce::Point<int> pointIn (juce::Rectangle<int> slot, double ratioX, double ratioY)
{
    return { slot.getX() + juce::roundToInt (ratioX * slot.getWidth()), slot.getY() + juce::roundToInt (ratioY * slot.getHeight()) };
}

// A pixel of the slot is 1/1074 of three decades: 0.65 % in frequency,
// 0.08 dB in gain at +-12 dB; two pixels of slack for the rounding of the
// screen rectangle.
void expectBand (EditorSession& s, int band, double freq, double gain)
{
    const auto id = "b" + juce::String (band) + "_";
    s.waitUntil ("band " + juce::String (band + 1) + " at " + juce::String (freq, 0) + " Hz and " + juce::String (gain, 2) + " dB",
                 [&]
                 {
                     return s.param (id + "enabled") > 0.5f && std::abs (s.param (id + "freq") / freq - 1.0) < 0.014
                            && std::abs (s.param (id + "gain") - gain) < 0.2;
                 });
}

juce::String curveLine (EditorSession& s)
{
    return s.eval ("document.querySelector('#scope-curve .curve-line').getAttribute('d')").toString();
}

// The lowest point the curve line reaches and the node's centre, in page pixels.
juce::var dipAndNode (EditorSession& s, const juce::String& no)
{
    return s.evalJson ("(() => { const slot = document.getElementById('scope-slot').getBoundingClientRect();"
                       " const box = document.querySelector('#scope-curve .curve-line').getBBox();"
                       " const node = document.querySelector('.node[data-no=\""
                       + no
                       + "\"]').getBoundingClientRect();"
                         " return [box.y + box.height, node.top + node.height / 2 - slot.top]; })()");
}
} // namespace

static const bool registered = registerScenario (
    "GraphPlaceAndDrag",
    [] (EditorSession& s)
    {
        s.waitUntil ("the first state on the page", [&] { return int (s.eval ("quorvel.bands.length")) == 24; });
        const auto slot = s.screenRectOf ("#scope-slot");
        if (s.eval ("document.querySelectorAll('#scope-nodes .node').length").toString() != "1")
            throw ScenarioFailure ("the factory state should show only the selected band's node");

        // Place band 01 at a cut in the low mids.
        s.click (pointIn (slot, 0.35, 0.7));
        expectBand (s, 0, freqAt (0.35), gainAt (0.7));
        s.waitUntil ("the listing to show band 01",
                     [&] { return s.eval ("document.querySelector('[data-slots-total]').textContent").toString() == "01"; });
        s.waitUntil ("the curve to dip at band 01's node",
                     [&]
                     {
                         const auto shown = dipAndNode (s, "01");
                         return std::abs (double (shown[0]) - double (shown[1])) < 2.0;
                     });
        const auto placedCurve = curveLine (s);

        // Drag its node up and to the right, by its centre.
        const auto node = s.screenRectOf (".node[data-no=\"01\"]").getCentre();
        const auto target = pointIn (slot, 0.62, 0.8);
        s.drag (node, target, 16);
        expectBand (s, 0, freqAt (0.62), gainAt (0.8));
        s.waitUntil ("the curve redrawn through the dragged node",
                     [&]
                     {
                         const auto shown = dipAndNode (s, "01");
                         return curveLine (s) != placedCurve && std::abs (double (shown[0]) - double (shown[1])) < 2.0;
                     });
        const auto nodeNow = s.screenRectOf (".node[data-no=\"01\"]").getCentre();
        if (nodeNow.getDistanceFrom (target) > 3)
            throw ScenarioFailure ("the node did not stay under the pointer");

        // Two more bands, a boost and a high cut shelf region, for the picture.
        s.click (pointIn (slot, 0.18, 0.3));
        expectBand (s, 1, freqAt (0.18), gainAt (0.3));
        s.click (pointIn (slot, 0.88, 0.62));
        expectBand (s, 2, freqAt (0.88), gainAt (0.62));
        s.waitUntil ("three nodes and three listed bands",
                     [&]
                     {
                         return s.eval ("document.querySelectorAll('#scope-nodes .node').length + '/'"
                                        " + document.querySelectorAll('[data-slot]').length")
                                    .toString()
                                == "3/3";
                     });
        s.pause (300);
        s.screenshot ("GraphPlaceAndDrag");

        // What a state push costs the page's script here: every "engine:state"
        // listener (graph, then state sync) timed around the bridge's
        // announcement, over pushes the processor makes on its own.
        s.eval ("window.__pushTimes = []; const announce = document.dispatchEvent.bind(document);"
                " document.dispatchEvent = (event) => { const t0 = performance.now(); const r = announce(event);"
                " if (event.type === 'engine:state') window.__pushTimes.push(performance.now() - t0); return r; }; 'ok'");
        for (int i = 0; i < 40; ++i)
        {
            s.setParam ("b1_gain", float (4 + (i % 8)));
            s.pause (70);
        }
        s.waitUntil ("40 timed pushes", [&] { return int (s.eval ("window.__pushTimes.length")) >= 40; });
        const auto times = s.evalJson ("window.__pushTimes");
        std::vector<double> sorted;
        for (const auto& t : *times.getArray())
            sorted.push_back (double (t));
        std::sort (sorted.begin(), sorted.end());
        // The same listeners run back to back in the page, for a resolution
        // finer than the view's clock.
        const auto loop = double (s.eval ("(() => { const e = window.quorvel; const t0 = performance.now();"
                                          " for (let i = 0; i < 200; i += 1) { e.bands[1].gain = 4 + (i % 8) * 0.5;"
                                          " document.dispatchEvent(new CustomEvent('engine:state', { detail: e })); }"
                                          " return (performance.now() - t0) / 200; })()"));
        s.log ("state push in WebKitGTK, ms: median " + juce::String (sorted[sorted.size() / 2], 3) + ", p95 "
               + juce::String (sorted[sorted.size() * 95 / 100], 3) + ", max " + juce::String (sorted.back(), 3) + " over "
               + juce::String (sorted.size()) + " pushes; mean of 200 back to back " + juce::String (loop, 3));
    });
