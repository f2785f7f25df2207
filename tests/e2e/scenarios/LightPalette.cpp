// The console in the light palette in the real view, with bands and a live
// spectrum: the screenshot is kept, and the page background must be the
// light palette's paper white where no panel covers it.
#include "../EditorSession.h"

static const bool registered = registerScenario (
    "LightPalette",
    [] (EditorSession& s)
    {
        s.waitUntil ("a state with 24 bands", [&] { return int (s.eval ("quorvel.bands.length")) == 24; });
        for (const auto& [band, freq, gain] :
             { std::tuple { 0, 120.0f, 4.0f }, std::tuple { 1, 2500.0f, -5.0f }, std::tuple { 2, 9000.0f, 3.0f } })
        {
            const auto prefix = "b" + juce::String (band) + "_";
            s.setParam (prefix + "freq", freq);
            s.setParam (prefix + "gain", gain);
            s.setParam (prefix + "enabled", 1.0f);
        }
        s.click (s.screenRectOf ("[data-theme-toggle]").getCentre());
        s.waitUntil ("the light palette",
                     [&] { return s.eval ("document.documentElement.getAttribute('data-theme')").toString() == "light"; });
        s.waitUntil ("three bands listed",
                     [&] { return int (s.eval ("document.querySelectorAll('[data-slot-rows] .slot').length")) == 3; });
        s.moveTo (s.screenRectOf (".master").getCentre());
        s.pause (1500);
        const auto image = s.screenshot ("LightPalette");
        // The gap between the top bar and the toolbar shows the page itself.
        const auto background = image.getPixelAt (600, 43);
        if (background.getBrightness() < 0.9f)
            throw ScenarioFailure (("the page is not light: " + background.toDisplayString (false)).toStdString());
    });
