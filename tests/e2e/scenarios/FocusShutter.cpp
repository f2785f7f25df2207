// Focus mode in the real web view: a real click on FOCUS runs the shutter into
// focus mode, a real "f" runs it back; each run ends with the console laid out
// for its mode and the plate put away. Screenshots of the opening plate, the
// whole plate with the word, the closing plate and of a hint resting over PRE.
// The frame intervals of both runs are logged, then those of runs with the
// plate's canvas hidden and with the layout transitions off, and what the
// pieces of a frame cost.
#include "../EditorSession.h"

#include <algorithm>

namespace
{
// Records the frame intervals of every shutter run, from the moment the
// plate is shown until it is put away, and the time spent in each named
// animation-frame callback meanwhile (the shutter's step, the graph's redraw).
const char* const frameRecorder = R"JS(
(() => {
  const overlay = document.querySelector('[data-shutter]');
  const rec = window.__shutter = { runs: [], current: null };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (fn) => raf((now) => {
    const t0 = performance.now();
    try {
      fn(now);
    } finally {
      const run = rec.current;
      if (run && fn.name) {
        run.script[fn.name] = Math.round((run.script[fn.name] || 0) + performance.now() - t0);
      }
    }
  });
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
      rec.current = { intervals: [], script: {}, start: performance.now() };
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

// Where a run stands: its age, the clip radius as a share of the full one,
// and whether the plate's word stands whole.
const char* const runStateScript = R"JS(
JSON.stringify((() => {
  const overlay = document.querySelector('[data-shutter]');
  const r = /circle\(([\d.]+)px/.exec(overlay.dataset.clip || '');
  const full = Math.hypot(overlay.offsetWidth, overlay.offsetHeight) * 1.08;
  const current = window.__shutter.current;
  const inside = overlay.querySelector('.shutter__inside');
  const snap = window.quorvelSnapshot();
  const S = window.quorvelMotion.shutter;
  const lines = inside ? inside.textContent.split('\n') : [''];
  return {
    running: overlay.classList.contains('is-running'),
    focus: document.querySelector('.console').classList.contains('is-focus'),
    age: current ? performance.now() - current.start : -1,
    share: r ? Number(r[1]) / full : 0,
    wordWhole: Boolean(inside) && inside.textContent === S.buildWord(S.maskFor(lines[0].length, lines.length, snap.cellW, snap.cellH), 1)
  };
})())
)JS";

// What a shutter frame costs in this view, piece by piece: frames of the
// console alone, with the plate shown but nothing drawn, with a prepainted plate drawn inside a moving
// circle, and with a whole field's rows painted on every frame; and what one
// art build (field and word text) and one field's rows cost in script.
const char* const costProbe = R"JS(
(() => {
  const S = window.quorvelMotion.shutter;
  const overlay = document.querySelector('[data-shutter]');
  const art = document.querySelector('[data-shutter-art]');
  const w = overlay.offsetWidth;
  const h = overlay.offsetHeight;
  const cols = Math.floor(w / 4.8);
  const rows = Math.floor(h / 9);
  const mask = S.maskFor(cols, rows, 4.8, 9);
  const levels = Array.from({ length: 240 }, (_, i) => 0.85 - i / 480);
  const sorted = (list) => list.slice().sort((a, b) => a - b);
  const summary = (list) => {
    const s = sorted(list);
    return { median: Math.round(s[s.length >> 1] * 10) / 10, worst: Math.round(s[s.length - 1] * 10) / 10 };
  };
  const builds = [];
  for (let i = 0; i < 20; i += 1) {
    const t0 = performance.now();
    S.buildField(cols, rows, levels, t0);
    S.buildWord(mask, i / 20);
    builds.push(performance.now() - t0);
  }
  const font = '8px ' + getComputedStyle(art).fontFamily;
  const paintField = (canvas, nowMs) => {
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#0b1511';
    ctx.fillRect(0, 0, w, h);
    ctx.font = font;
    ctx.textBaseline = 'middle';
    ctx.fillStyle = '#457457';
    S.buildField(cols, rows, levels, nowMs).split('\n').forEach((row, r) => ctx.fillText(row, 0, (r + 0.5) * 9));
  };
  const plate = document.createElement('canvas');
  plate.width = w;
  plate.height = h;
  const rowTimes = [];
  for (let i = 0; i < 10; i += 1) {
    const t0 = performance.now();
    paintField(plate, i * 90);
    plate.getContext('2d').getImageData(0, 0, 1, 1);
    rowTimes.push(performance.now() - t0);
  }
  const result = window.__probe = { done: false };
  const frames = (n, each) => new Promise((resolve) => {
    const list = [];
    const work = [];
    let last = 0;
    let k = 0;
    const tick = (now) => {
      if (last) {
        list.push(now - last);
      }
      last = now;
      const t0 = performance.now();
      each(k);
      work.push(performance.now() - t0);
      k += 1;
      if (k < n) {
        requestAnimationFrame(tick);
      } else {
        resolve({ frames: summary(list), script: summary(work) });
      }
    };
    requestAnimationFrame(tick);
  });
  (async () => {
    result.idle = await frames(40, () => {});
    art.width = w;
    art.height = h;
    const ctx = art.getContext('2d');
    overlay.classList.add('is-running');
    result.still = await frames(40, () => {});
    result.clipOnly = await frames(40, (k) => {
      ctx.clearRect(0, 0, w, h);
      ctx.save();
      ctx.beginPath();
      ctx.arc(w / 2, h / 2, 200 + k * 30, 0, 2 * Math.PI);
      ctx.clip();
      ctx.drawImage(plate, 0, 0);
      ctx.restore();
    });
    result.fieldEveryFrame = await frames(40, (k) => paintField(art, k * 90));
    result.artBuild = summary(builds);
    result.fieldRows = summary(rowTimes);
    overlay.classList.remove('is-running');
    art.width = 0;
    art.height = 0;
    result.done = true;
  })();
  return 'probing';
})()
)JS";

// Turns pieces of a run off for the runs that follow: the plate's canvas
// (its script still runs) or the console's layout transitions.
const char* const setPiecesOff = R"JS(
(() => {
  const style = document.getElementById('probe-off') || document.head.appendChild(document.createElement('style'));
  style.id = 'probe-off';
  style.textContent = window.__off === 'art' ? '.shutter__art { display: none; }'
    : window.__off === 'transitions' ? '.console, .console * { transition: none !important; }' : '';
  return window.__off || 'nothing';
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
           + " ms, worst " + juce::String (intervals.getLast(), 1) + " ms; ms in frame callbacks "
           + juce::JSON::toString (run["script"], true);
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
        waitForMoment (s, "the whole plate with the whole word over the focus layout",
                       [] (const juce::var& v)
                       { return bool (v["running"]) && bool (v["focus"]) && bool (v["wordWhole"]) && double (v["share"]) > 0.93; });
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

        // A run each way with the plate's canvas hidden and with the layout
        // transitions off: what the drawing and the console's relayout cost.
        for (const auto* off : { "art", "transitions" })
        {
            s.eval (juce::String ("window.__off = '") + off + "'");
            s.eval (setPiecesOff);
            for (const bool focus : { true, false })
            {
                s.pause (200);
                s.eval ("document.querySelector('[data-focus-toggle]').click()");
                expectSettled (s, focus);
            }
            const auto all = s.evalJson ("window.__shutter.runs");
            s.log (juce::String ("with ") + (juce::String (off) == "art" ? "the plate's canvas hidden" : "the layout transitions off")
                   + ", entering: " + frameReport (all[all.size() - 2]));
            s.log (juce::String ("with ") + (juce::String (off) == "art" ? "the plate's canvas hidden" : "the layout transitions off")
                   + ", leaving: " + frameReport (all[all.size() - 1]));
        }
        s.eval ("window.__off = ''");
        s.eval (setPiecesOff);

        s.eval (costProbe);
        s.waitUntil (
            "the frame cost probe", [&] { return bool (s.eval ("window.__probe.done")); }, 30000);
        s.log ("frame and script costs (median / worst ms): " + s.eval ("JSON.stringify(window.__probe)").toString());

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
