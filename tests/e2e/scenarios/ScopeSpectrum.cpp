// A live spectrum in the real web view: a few sines over a little noise run
// through the processor, and the scope draws their partials as crests over a
// low field while the meters move; the window is kept as the artefact
// ScopeSpectrum.png. In the real fonts of the view, a row of texture letters
// is exactly as wide as a row of spaces, and each letter is a glyph of its
// own rather than one shared missing-glyph box. The scope's repaint script
// time in this view is logged (measured, not judged).
#include "../EditorSession.h"

#include <cmath>
#include <set>

namespace
{
void feedPartials (EditorSession& s)
{
    s.setSignal (
        [] (juce::AudioBuffer<float>& block, juce::int64 start)
        {
            static constexpr double frequencies[] = { 110.0, 440.0, 1250.0, 3300.0, 8800.0 };
            static constexpr double levels[] = { 0.25, 0.18, 0.12, 0.08, 0.05 };
            juce::Random noise (start);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto t = static_cast<double> (start + i) / EditorSession::sampleRate;
                double x = 0.002 * (2.0 * noise.nextDouble() - 1.0);
                for (size_t k = 0; k < std::size (frequencies); ++k)
                    x += levels[k] * std::sin (juce::MathConstants<double>::twoPi * frequencies[k] * t);
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.setSample (ch, i, static_cast<float> (x));
            }
        });
}

constexpr double sineFrequencies[] = { 440.0, 1250.0, 3300.0, 8800.0 };
constexpr double gapFrequencies[] = { 742.0, 2031.0, 5388.0 };

// The scope's level (0 floor, 1 full) at a frequency, the highest within two
// columns, on the columns' log axis from 20 Hz to 20 kHz.
double scopeLevelAt (const juce::var& spectrum, double frequency)
{
    const auto last = spectrum.size() - 1;
    const auto centre = juce::roundToInt (std::log (frequency / 20.0) / std::log (1000.0) * last);
    double level = 0.0;
    for (int c = juce::jmax (0, centre - 2); c <= juce::jmin (last, centre + 2); ++c)
        level = juce::jmax (level, static_cast<double> (spectrum[c]));
    return level;
}

// Each sine stands as a crest well over the floor (above -40 dBFS), and the
// field between neighbouring sines stays low (under -55 dBFS).
bool showsPartials (EditorSession& s)
{
    const auto spectrum = s.evalJson ("window.quorvelSnapshot().spectrum");
    if (! spectrum.isArray() || spectrum.size() < 48)
        return false;
    for (auto f : sineFrequencies)
        if (scopeLevelAt (spectrum, f) < 32.0 / 72.0)
            return false;
    for (auto f : gapFrequencies)
        if (scopeLevelAt (spectrum, f) > 17.0 / 72.0)
            return false;
    return true;
}

// The crest cell of the column of a frequency is drawn in the bright layer.
bool crestDrawnAt (EditorSession& s, double frequency)
{
    return s.eval ("(() => { const lines = document.querySelector('.scope__layer--hi').textContent.split(String.fromCharCode(10));"
                   " const c = Math.round(Math.log("
                   + juce::String (frequency)
                   + " / 20) / Math.log(1000) * (lines[0].length - 1));"
                     " return lines.some((line) => /[\\u2581-\\u2588\\u25AE]/.test(line.slice(c - 2, c + 3))); })()");
}
} // namespace

static const bool registered = registerScenario (
    "ScopeSpectrum",
    [] (EditorSession& s)
    {
        s.waitUntil ("the scope's four layers",
                     [&] { return int (s.eval ("document.querySelectorAll('#scope-ascii > .scope__layer').length")) == 4; });

        // Brackets the scope's frame callback between two of its own: one
        // requested before the scope's (window capture runs first) and one after.
        s.eval (R"((() => {
            const times = [];
            window.__scopeTimes = times;
            let start = 0, opened = false, closing = false;
            window.addEventListener('engine:telemetry', () => {
              if (!opened) { opened = true; requestAnimationFrame(() => { start = performance.now(); }); }
            }, true);
            document.addEventListener('engine:telemetry', () => {
              if (!closing) {
                closing = true;
                requestAnimationFrame(() => { times.push(performance.now() - start); opened = closing = false; });
              }
            });
            return 'armed';
          })())");

        feedPartials (s);
        s.waitUntil ("the sines' partials in the scope", [&] { return showsPartials (s); });
        for (auto f : sineFrequencies)
            if (! crestDrawnAt (s, f))
                throw ScenarioFailure (("no crest drawn at " + juce::String (f) + " Hz").toStdString());
        s.waitUntil ("the meters to show the signal's peaks",
                     [&]
                     {
                         const auto in = s.eval ("document.querySelector('[data-meter-in]').textContent").toString();
                         const auto out = s.eval ("document.querySelector('[data-meter-out]').textContent").toString();
                         return in != "-100.0 dB" && out != "-100.0 dB" && in.getDoubleValue() > -12.0;
                     });

        s.log ("scope grid " + s.eval ("window.quorvelSnapshot().spectrum.length").toString() + " columns");

        const auto image = s.screenshot ("ScopeSpectrum");
        const auto scope = s.screenRectOf ("#scope-ascii");
        juce::Point<int> origin;
        s.onMessageThread ([&] { origin = s.getProcessor().getActiveEditor()->getScreenPosition(); });
        std::set<juce::uint32> colours;
        for (int y = scope.getY(); y < scope.getBottom(); y += 2)
            for (int x = scope.getX(); x < scope.getRight(); x += 2)
                colours.insert (EditorSession::pixel (image, juce::Point<int> (x, y) - origin).getARGB());
        if (colours.size() < 16)
            throw ScenarioFailure ("the scope shows no spectrum in the screenshot");

        // A texture letter from a fallback font would shift every cell after
        // it; the grid font gives all of them the cell's advance.
        const auto widths = s.evalJson (R"((() => {
            const host = document.getElementById('scope-ascii');
            const row = (text) => {
              const pre = document.createElement('pre');
              pre.className = 'scope__layer';
              pre.textContent = text;
              host.appendChild(pre);
              const width = pre.getBoundingClientRect().width;
              pre.remove();
              return width;
            };
            const pool = '\u3131\u3134\u3137\u3139\u3141\u3142\u3145\u3147\u3148\u314A\u314B\u314C\u314D\u314Ehknst';
            return [row(pool.repeat(10)), row(' '.repeat(190)), row('M'.repeat(190))];
          })())");
        s.log ("texture row " + juce::JSON::toString (widths, true) + " px");
        if (! widths.isArray() || widths.size() != 3 || double (widths[0]) <= 0.0 || double (widths[0]) != double (widths[1])
            || double (widths[1]) != double (widths[2]))
            throw ScenarioFailure (
                ("a row of texture letters is not as wide as a row of spaces: " + juce::JSON::toString (widths, true)).toStdString());

        const auto pictures = int (s.eval (R"((() => {
            const canvas = document.createElement('canvas');
            canvas.width = 60;
            canvas.height = 140;
            const context = canvas.getContext('2d');
            context.font = '100px ' + getComputedStyle(document.getElementById('scope-ascii')).fontFamily;
            const seen = new Set();
            for (const letter of '\u3131\u3134\u3137\u3139\u3141\u3142\u3145\u3147\u3148\u314A\u314B\u314C\u314D\u314E') {
              context.clearRect(0, 0, 60, 140);
              context.fillText(letter, 0, 110);
              const alpha = context.getImageData(0, 0, 60, 140).data.filter((_, i) => i % 4 === 3);
              if (alpha.some((a) => a > 127)) seen.add(Array.from(alpha, (a) => (a > 127 ? 1 : 0)).join(''));
            }
            return seen.size;
          })())"));
        if (pictures != 14)
            throw ScenarioFailure (
                ("the texture letters draw " + juce::String (pictures) + " distinct inked glyphs, not 14").toStdString());

        s.waitUntil (
            "60 timed scope repaints", [&] { return int (s.eval ("window.__scopeTimes.length")) >= 60; }, 20000);
        const auto times = s.evalJson (R"((() => {
            const t = [...window.__scopeTimes].sort((a, b) => a - b);
            const mean = t.reduce((a, b) => a + b, 0) / t.length;
            return { repaints: t.length, mean: mean.toFixed(3), median: t[t.length >> 1].toFixed(3),
                     p95: t[Math.floor(t.length * 0.95)].toFixed(3), max: t[t.length - 1].toFixed(3) };
          })())");
        s.log ("scope repaint script ms in WebKitGTK: " + juce::JSON::toString (times, true));
    });
