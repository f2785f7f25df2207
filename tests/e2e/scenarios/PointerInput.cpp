// Real pointer input reaches the page: a click of the X pointer on the theme
// button switches the palette, and the button names the other one.
#include "../EditorSession.h"

static const bool registered = registerScenario (
    "PointerInput",
    [] (EditorSession& s)
    {
        const auto button = s.screenRectOf ("[data-theme-toggle]");
        if (s.eval ("document.documentElement.getAttribute('data-theme') || 'dark'").toString() != "dark")
            throw ScenarioFailure ("the console did not start dark");
        s.click (button.getCentre());
        s.waitUntil ("the light palette after a click on the theme button",
                     [&]
                     {
                         return s.eval ("document.documentElement.getAttribute('data-theme') + ' '"
                                        " + document.querySelector('[data-theme-toggle]').textContent")
                                    .toString()
                                == "light DARK";
                     });
    });
