// The page and the processor talk both ways: the page holds a state with 24
// bands and the 160-point curve and a telemetry with both spectra; a "param"
// from the page moves the parameter, and the page receives the value back.
#include "../EditorSession.h"

static const bool registered = registerScenario (
    "BridgeRoundTrip",
    [] (EditorSession& s)
    {
        s.waitUntil ("a state with 24 bands and a telemetry with 512 values",
                     [&]
                     {
                         const auto sizes = s.evalJson ("[quorvel.bands.length, quorvel.curve.length,"
                                                        " quorvel.spectrumPre.length, quorvel.spectrumPost.length]");
                         return juce::JSON::toString (sizes, true) == "[24, 160, 512, 512]";
                     });

        s.eval ("window.__JUCE__.backend.emitEvent('param', { id: 'b5_gain', value: 7.5 }); 'sent'");
        s.waitUntil ("b5_gain to become 7.5 dB", [&] { return std::abs (s.param ("b5_gain") - 7.5f) < 1e-3f; });
        s.waitUntil ("the page to show band 5 at 7.5 dB",
                     [&] { return std::abs (double (s.eval ("quorvel.bands[5].gain")) - 7.5) < 1e-3; });

        // A view that drew nothing leaves one flat colour.
        const auto image = s.screenshot ("BridgeRoundTrip");
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                colours.insert (image.getPixelAt (x, y).getARGB());
        if (colours.size() <= 2)
            throw ScenarioFailure ("the window shows no page");
    });
