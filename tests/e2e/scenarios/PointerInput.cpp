// Real pointer input reaches the page: a click of the X pointer on the theme
// button switches the palette, and the button names the other one.
#include "../EditorSession.h"

static const bool registered = registerScenario (
    "PointerInput",
    [] (EditorSession& s)
    {
        const auto shown = [&]
        {
            return s
                .eval ("(document.documentElement.getAttribute('data-theme') || 'dark') + ' '"
                       " + document.querySelector('[data-theme-toggle]').textContent")
                .toString();
        };
        if (shown() != "dark LIGHT")
            throw ScenarioFailure (("the console did not start dark: " + shown()).toStdString());
        s.click (s.screenRectOf ("[data-theme-toggle]").getCentre());
        juce::String last;
        try
        {
            s.waitUntil ("the light palette after a click on the theme button",
                         [&]
                         {
                             last = shown();
                             return last == "light DARK";
                         });
        }
        catch (const ScenarioFailure& failure)
        {
            throw ScenarioFailure (std::string (failure.what()) + " (shows \"" + last.toStdString() + "\")");
        }
    });
