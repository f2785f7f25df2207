// The page's dial figures in the real web view: script time of one dial drag
// step and of one 24-band state sync, measured in the page by the same script
// as bench/page/dials.js, and printed. A measurement that cannot run fails.
// WebKitGTK rounds performance.now() to whole milliseconds, so the means of
// many samples are the figures to read, not the medians.
#include "../EditorSession.h"

static const bool registered = registerScenario (
    "DialSpeed",
    [] (EditorSession& s)
    {
        const auto script = juce::File (__FILE__).getParentDirectory().getChildFile ("../../../bench/page/dial-measure.js");
        if (! script.existsAsFile())
            throw ScenarioFailure (("no measuring script at " + script.getFullPathName()).toStdString());
        s.waitUntil ("a state with 24 bands", [&] { return int (s.eval ("quorvel.bands.length")) == 24; });
        s.eval (script.loadFileAsString() + "\n'loaded'");
        s.eval ("window.quorvelMeasureDials({ steps: 150, syncs: 150 }); 'started'");
        s.waitUntil (
            "the dial measurement", [&] { return bool (s.eval ("window.quorvelDialMeasure !== null")); }, 180000);
        const auto result = s.evalJson ("window.quorvelDialMeasure");
        if (result.hasProperty ("error"))
            throw ScenarioFailure (("the measurement failed: " + result["error"].toString()).toStdString());
        for (const auto* name : { "dragStep", "stateSync", "syncOne" })
        {
            const auto figures = result[name];
            s.log (juce::String ("WebKitGTK ") + name + ": mean " + juce::String (double (figures["mean"]), 3) + " ms, median "
                   + juce::String (double (figures["median"]), 3) + " ms, p95 " + juce::String (double (figures["p95"]), 3) + " ms, max "
                   + juce::String (double (figures["max"]), 3) + " ms (n " + figures["n"].toString() + ")");
        }
    });
