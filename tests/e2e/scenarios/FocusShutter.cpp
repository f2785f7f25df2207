// Focus mode in the real web view: a real click on FOCUS runs the shutter into
// focus mode, a real "f" runs it back; each run ends with the console laid out
// for its mode and the plate put away. Screenshots of the opening plate, the
// whole plate with the word, the closing plate and of a hint resting over PRE.
// The frame intervals of both runs and what the frames cost are logged.
#include "../EditorSession.h"

#include <algorithm>

namespace
{
// Records the frame intervals of every shutter run, from the moment the
// plate is shown until it is put away.
const char* const frameRecorder = R"JS(
(() => {
  const overlay = document.querySelector('[data-shutter]');
  const rec = window.__shutter = { runs: [], current: null };
  let last = 0;
  const tick = (now) => {
    if (!rec.current) {
      return;
    }
    if (last) {
      rec.current.intervals.push(now - last);
    }
    last = now;
    requestAnimationFrame(tick);
  };
  new MutationObserver(() => {
    const running = overlay.classList.contains('is-running');
    if (running && !rec.current) {
      rec.current = { intervals: [], start: performance.now() };
      last = 0;
      requestAnimationFrame(tick);
    } else if (!running && rec.current) {
      rec.current.length = performance.now() - rec.current.start;
      rec.runs.push(rec.current);
      rec.current = null;
    }
  }).observe(overlay, { attributes: true, attributeFilter: ['class'] });
  return 'recording';
})()
)JS";

// Where a run stands: its age, the clip radius as a share of the full one.
const char* const runStateScript = R"JS(
JSON.stringify((() => {
  const overlay = document.querySelector('[data-shutter]');
  const r = /circle\(([\d.]+)px/.exec(overlay.style.clipPath);
  const full = Math.hypot(overlay.offsetWidth, overlay.offsetHeight) * 1.08;
  const current = window.__shutter.current;
  return {
    running: overlay.classList.contains('is-running'),
    focus: document.querySelector('.console').classList.contains('is-focus'),
    age: current ? performance.now() - current.start : -1,
    share: r ? Number(r[1]) / full : 0
  };
})())
)JS";

// Frames with only the clip moving, with the field's text replaced on each,
// and with nothing moving: what a shutter frame costs in this view.
const char* const costProbe = R"JS(
(() => {
  const S = window.quorvelMotion.shutter;
  const overlay = document.querySelector('[data-shutter]');
  const art = document.querySelector('[data-shutter-art]');
  const outside = document.createElement('span');
  outside.className = 'shutter__outside';
  const inside = document.createElement('span');
  inside.className = 'shutter__inside';
  art.replaceChildren(outside, inside);
  const cols = Math.floor(overlay.offsetWidth / 4.8);
  const rows = Math.floor(overlay.offsetHeight / 9);
  const mask = S.maskFor(cols, rows, 4.8, 9);
  const levels = Array.from({ length: 240 }, (_, i) => 0.85 - i / 480);
  const builds = [];
  for (let i = 0; i < 20; i += 1) {
    const t0 = performance.now();
    S.buildField(cols, rows, levels, t0);
    S.buildWord(mask, i / 20);
    builds.push(performance.now() - t0);
  }
  outside.textContent = S.buildField(cols, rows, levels, 0);
  inside.textContent = S.buildWord(mask, 1);
  overlay.classList.add('is-running');
  const result = window.__probe = { done: false };
  const frames = (n, each) => new Promise((resolve) => {
    const list = [];
    let last = 0;
    let k = 0;
    const tick = (now) => {
      if (last) {
        list.push(now - last);
      }
      last = now;
      each(k);
      k += 1;
      if (k < n) {
        requestAnimationFrame(tick);
      } else {
        list.sort((a, b) => a - b);
        resolve({ median: list[list.length >> 1], worst: list[list.length - 1] });
      }
    };
    requestAnimationFrame(tick);
  });
  (async () => {
    result.still = await frames(40, () => {});
    result.clipOnly = await frames(40, (k) => {
      overlay.style.clipPath = 'circle(' + (200 + k * 30) + 'px at 600px 400px)';
    });
    result.fieldEveryFrame = await frames(40, (k) => {
      outside.textContent = S.buildField(cols, rows, levels, k * 90);
    });
    builds.sort((a, b) => a - b);
    result.artBuild = { median: builds[10], worst: builds[19] };
    overlay.classList.remove('is-running');
    overlay.style.clipPath = 'circle(0px at 50% 50%)';
    art.replaceChildren();
    result.done = true;
  })();
  return 'probing';
})()
)JS";

juce::var runState (EditorSession& s) { return juce::JSON::parse (s.eval (runStateScript).toString()); }

void waitForMoment (EditorSession& s, const juce::String& what, std::function<bool (const juce::var&)> reached)
{
    s.waitUntil (
        what, [&] { return reached (runState (s)); }, 6000);
}

// The console laid out for the mode it is in, with the plate put away.
void expectSettled (EditorSession& s, bool focus)
{
    s.waitUntil (focus ? "focus mode, laid out, the plate put away" : "the normal layout, the plate put away",
                 [&]
                 {
                     const auto state = s.evalJson ("(() => { const c = document.querySelector('.console');"
                                                    " const o = document.querySelector('[data-shutter]');"
                                                    " return [c.classList.contains('is-focus'),"
                                                    " document.querySelector('[data-focus-toggle]').getAttribute('aria-pressed'),"
                                                    " document.querySelector('[data-focus-bank]').getAttribute('aria-hidden'),"
                                                    " document.querySelector('.toolbar').offsetHeight > 0,"
                                                    " o.classList.contains('is-running') || o.firstElementChild.childNodes.length > 0,"
                                                    " c.style.width + ' ' + c.style.height]; })()");
                     const juce::String expected = focus ? "[true, \"true\", \"false\", false, false, \"1200px 940px\"]"
                                                         : "[false, \"false\", \"true\", true, false, \"1200px 940px\"]";
                     return juce::JSON::toString (state, true) == expected;
                 });
}

juce::String frameReport (const juce::var& run)
{
    juce::Array<double> intervals;
    for (const auto& v : *run["intervals"].getArray())
        intervals.add (double (v));
    std::sort (intervals.begin(), intervals.end());
    if (intervals.isEmpty())
        return "no frames";
    const auto length = double (run["length"]);
    return juce::String (intervals.size()) + " frames in " + juce::String (length, 0) + " ms ("
           + juce::String (1000.0 * intervals.size() / length, 1) + " fps), median " + juce::String (intervals[intervals.size() / 2], 1)
           + " ms, worst " + juce::String (intervals.getLast(), 1) + " ms";
}
} // namespace

static const bool registered = registerScenario (
    "FocusShutter",
    [] (EditorSession& s)
    {
        s.eval (frameRecorder);
        s.click (s.screenRectOf ("[data-focus-toggle]").getCentre());

        waitForMoment (s, "the opening plate", [] (const juce::var& v) { return bool (v["running"]) && double (v["age"]) >= 200; });
        s.screenshot ("FocusShutter-1-opening");
        waitForMoment (s, "the whole plate over the focus layout",
                       [] (const juce::var& v) { return bool (v["running"]) && bool (v["focus"]) && double (v["share"]) > 0.93; });
        s.screenshot ("FocusShutter-2-whole");
        waitForMoment (s, "the closing plate", [] (const juce::var& v) { return bool (v["running"]) && double (v["share"]) < 0.6; });
        s.screenshot ("FocusShutter-3-closing");
        expectSettled (s, true);

        // The button keeps keyboard focus after the click: a real "f" goes back.
        s.pause (200);
        s.key ("f");
        expectSettled (s, false);

        const auto runs = s.evalJson ("window.__shutter.runs");
        if (! runs.isArray() || runs.size() != 2)
            throw ScenarioFailure (("expected two shutter runs, saw " + juce::JSON::toString (runs, true)).toStdString());
        s.log ("shutter entering: " + frameReport (runs[0]));
        s.log ("shutter leaving: " + frameReport (runs[1]));

        s.eval (costProbe);
        s.waitUntil (
            "the frame cost probe", [&] { return bool (s.eval ("window.__probe.done")); }, 30000);
        s.log ("frame costs (median / worst ms): " + s.eval ("JSON.stringify(window.__probe)").toString());

        // A hint after a real rest of the pointer on PRE.
        const auto pre = s.screenRectOf ("[data-param=\"analyzerPre\"]");
        s.moveTo (pre.getCentre().translated (0, 40));
        s.pause (100);
        s.moveTo (pre.getCentre());
        // Compared in the page: the view hands back no text outside ASCII.
        s.waitUntil (
            "the PRE hint",
            [&]
            {
                return bool (s.eval ("(document.querySelector('.tip.is-on .tip__key') || {}).textContent"
                                     " === '\\u0421\\u041f\\u0415\\u041a\\u0422\\u0420 \\u0414\\u041e'"));
            },
            3000);
        s.pause (200);
        s.screenshot ("FocusShutter-4-hint");
    });
