// Frames in the real web view while a node is dragged with real pointer
// input, 24 bands in use and a live spectrum: telemetry and state pushes
// arrive twenty times a second each while the graph follows the pointer.
// Logs the spacing of the animation frames over the drag and the work in
// each (measured, not judged), in silence and with the spectrum moving;
// fails only when the drag does not move the band or no frames were seen.
#include "../EditorSession.h"

#include <cmath>

namespace
{
void feedNoiseAndPartials (EditorSession& s)
{
    s.setSignal (
        [] (juce::AudioBuffer<float>& block, juce::int64 start)
        {
            static constexpr double frequencies[] = { 55.0, 220.0, 660.0, 1800.0, 5200.0 };
            juce::Random noise (start);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto t = static_cast<double> (start + i) / EditorSession::sampleRate;
                double x = 0.05 * (2.0 * noise.nextDouble() - 1.0);
                for (auto f : frequencies)
                    x += 0.1 * std::sin (juce::MathConstants<double>::twoPi * f * t);
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.setSample (ch, i, static_cast<float> (x));
            }
        });
}
} // namespace

static const bool registered = registerScenario (
    "ScopeDragFrames",
    [] (EditorSession& s)
    {
        s.waitUntil ("the first state on the page", [&] { return int (s.eval ("quorvel.bands.length")) == 24; });
        for (int i = 0; i < 24; ++i)
        {
            const auto id = "b" + juce::String (i) + "_";
            s.setParam (id + "freq", float (30.0 * std::pow (1.32, i)));
            s.setParam (id + "gain", float ((i % 7) - 3) * 2.5f);
            s.setParam (id + "enabled", 1.0f);
        }
        s.waitUntil ("24 nodes", [&] { return int (s.eval ("document.querySelectorAll('#scope-nodes .node').length")) == 24; });

        // Frame spacing, and each frame's work: the script since the last
        // frame plus the frame's own rendering, which ends before a message
        // posted from its animation frame callback is delivered.
        s.eval (R"((() => {
            const record = { frames: [], work: [], on: false };
            window.__dragFrames = record;
            let last = 0, rafAt = 0, busy = 0;
            window.addEventListener('pointermove', () => { window.__t0 = performance.now(); }, true);
            window.addEventListener('pointermove', () => { busy += performance.now() - window.__t0; });
            const announce = document.dispatchEvent.bind(document);
            document.dispatchEvent = (event) => {
              const t0 = performance.now();
              const result = announce(event);
              busy += performance.now() - t0;
              return result;
            };
            const channel = new MessageChannel();
            channel.port1.onmessage = () => {
              if (record.on) record.work.push(busy + performance.now() - rafAt);
              busy = 0;
            };
            const frame = (t) => {
              if (last && record.on) record.frames.push(t - last);
              last = t;
              rafAt = performance.now();
              channel.port2.postMessage(0);
              requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
            return 'armed';
          })())");

        const auto slot = s.screenRectOf ("#scope-slot");
        // Drags band 06's node along a wave across the slot, one way or back,
        // and logs the frames.
        auto dragAndLog = [&] (const juce::String& what, bool rightwards)
        {
            const auto node = s.screenRectOf (".node[data-no=\"06\"]").getCentre();
            const auto freqBefore = s.param ("b5_freq");
            s.eval ("window.__dragFrames.frames.length = 0; window.__dragFrames.work.length = 0; window.__dragFrames.on = true");
            s.moveTo (node);
            s.pause (40);
            s.press();
            constexpr int steps = 240;
            for (int i = 0; i <= steps; ++i)
            {
                const auto t = rightwards ? double (i) / steps : 1.0 - double (i) / steps;
                s.moveTo ({ slot.getX() + juce::roundToInt (slot.getWidth() * (0.1 + 0.8 * t)),
                            slot.getY() + juce::roundToInt (slot.getHeight() * (0.5 + 0.35 * std::sin (t * 12.0))) });
                s.pause (12);
            }
            s.release();
            s.eval ("window.__dragFrames.on = false");
            if (std::abs (s.param ("b5_freq") / freqBefore - 1.0) < 0.05)
                throw ScenarioFailure ("the drag did not move band 06");
            const auto summary = s.evalJson (R"((() => {
                const stats = (list) => {
                  const t = [...list].sort((a, b) => a - b);
                  return { n: t.length, median: t[t.length >> 1].toFixed(2), p95: t[Math.floor(t.length * 0.95)].toFixed(2),
                           max: t[t.length - 1].toFixed(2), over16_7: t.filter((x) => x > 16.7).length,
                           over17_5: t.filter((x) => x > 17.5).length, over20: t.filter((x) => x > 20).length };
                };
                const { frames, work } = window.__dragFrames;
                return frames.length < 10 ? null : { frames: stats(frames), work: stats(work) };
              })())");
            if (! summary.isObject())
                throw ScenarioFailure ("too few animation frames during the drag");
            s.log ("drag " + what + " in WebKitGTK, frame spacing ms: " + juce::JSON::toString (summary["frames"], true));
            s.log ("drag " + what + " in WebKitGTK, frame work ms: " + juce::JSON::toString (summary["work"], true));
        };

        // Silence first: the scope's rows stay as they are, so the frames
        // carry the graph's work alone; then a live spectrum.
        dragAndLog ("in silence", true);
        feedNoiseAndPartials (s);
        s.waitUntil ("a live spectrum", [&] { return bool (s.eval ("window.quorvelSnapshot().spectrum.some((v) => v > 0.3)")); });
        dragAndLog ("with a live spectrum", false);
    });
