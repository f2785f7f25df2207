'use strict';

// Where a shutter frame's time goes in Debian's headless Chromium at
// 1200 x 940: one run entering and one leaving under Chromium's trace, with a
// mark in every animation frame, and per frame the main thread's self time by
// kind (script, style, layout, pre-paint, paint, compositing; wall time) and
// its CPU time beside the CPU time of the compositor thread, the raster
// workers (summed) and the software display compositor's draw and swap. The scope is fed a moving
// spectrum 20 times a second, as the engine does. Prints one line per frame
// from the swap on and the sums before and from the swap; --all prints every
// frame. With --against REV, the page as committed in REV is traced as well.
//   node bench/page/shutter-trace.js [--runs N] [--all] [--against REV] [--save FILE]
const fs = require('node:fs');
const { PageSession } = require('../../tests/web/harness.js');
const { serveRevision, syntheticSnapshot, feedScript } = require('./shutter-page.js');

const args = process.argv.slice(2);
const option = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : null);
const RUNS = Number(option('--runs')) || 2;
const ALL = args.includes('--all');
const against = option('--against');
const save = option('--save');

// Few categories: the trace's own cost shows in the frames it records.
const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'viz'];

// Main-thread events by kind; the innermost named event owns its self time.
const KINDS = [
  ['script', /^(FunctionCall|EvaluateScript|v8\.|TimerFire|FireAnimationFrame|EventDispatch|V8\.|ResizeObserver|MutationObserver|RunMicrotasks|v8\.run|v8\.callFunction)/],
  ['style', /^(UpdateLayoutTree|RecalculateStyles|StyleRecalc|Document::updateStyle|ScheduleStyleRecalculation|ParseAuthorStyleSheet)/],
  ['layout', /^(Layout|LocalFrameView::layout|UpdateLayout|LayoutShift|IntersectionObserver)/],
  ['prepaint', /^(PrePaint|LocalFrameView::RunPrePaintLifecyclePhase|Blink\.PrePaint|UpdateLayerTree|HitTest)/],
  ['paint', /^(Paint|PaintImage|Decode|LocalFrameView::RunPaintLifecyclePhase|Blink\.Paint|PaintController)/],
  ['composite', /^(Layerize|CompositeLayers|Commit|ProxyMain::BeginMainFrame::commit|cc::|LayerTreeHost::|PaintArtifactCompositor|UpdateLayer|BeginMainThreadFrame|ProxyMain)/]
];

function kindOf(name) {
  for (const [kind, pattern] of KINDS) {
    if (pattern.test(name)) {
      return kind;
    }
  }
  return null;
}

// One run from the click until the plate is put away, each frame marked in
// the trace; the frame times and the swap's frame come back.
const markedRun = (page) => page.evaluate(() => new Promise((resolve) => {
  const overlay = document.querySelector('[data-shutter]');
  const consoleEl = document.querySelector('.console');
  const from = consoleEl.classList.contains('is-focus');
  const frames = [];
  const tick = (now) => {
    console.timeStamp('shutter-frame');
    frames.push({ now, swapped: consoleEl.classList.contains('is-focus') !== from });
    if (overlay.classList.contains('is-running')) {
      requestAnimationFrame(tick);
    } else {
      resolve(frames);
    }
  };
  console.timeStamp('shutter-click');
  document.querySelector('[data-focus-toggle]').click();
  requestAnimationFrame(tick);
}));

// Self time per thread: complete events nested by time; B/E pairs joined.
function selfTimes(events) {
  const byThread = new Map();
  const open = new Map();
  for (const e of events) {
    const key = e.pid + ':' + e.tid;
    if (!byThread.has(key)) {
      byThread.set(key, []);
    }
    if (e.ph === 'X' && typeof e.dur === 'number') {
      byThread.get(key).push({ name: e.name, ts: e.ts, end: e.ts + e.dur, cpu: e.tdur, args: e.args });
    } else if (e.ph === 'B') {
      const stack = open.get(key) || [];
      stack.push(e);
      open.set(key, stack);
    } else if (e.ph === 'E') {
      const stack = open.get(key) || [];
      const b = stack.pop();
      if (b) {
        byThread.get(key).push({ name: b.name, ts: b.ts, end: e.ts });
      }
    }
  }
  for (const list of byThread.values()) {
    list.sort((a, b) => a.ts - b.ts || b.end - a.end);
    const stack = [];
    for (const ev of list) {
      while (stack.length && stack[stack.length - 1].end <= ev.ts) {
        stack.pop();
      }
      ev.parent = stack[stack.length - 1] || null;
      ev.self = ev.end - ev.ts;
      if (ev.parent) {
        ev.parent.self -= Math.min(ev.end, ev.parent.end) - ev.ts;
      }
      stack.push(ev);
    }
    for (const ev of list) {
      // An event without a kind of its own gives its self time to the
      // nearest ancestor that has one.
      let owner = ev;
      while (owner && !kindOf(owner.name)) {
        owner = owner.parent;
      }
      ev.kind = owner ? kindOf(owner.name) : null;
      // The page function a piece of main-thread work ran under.
      let call = ev;
      while (call && !(call.name === 'FunctionCall' && call.args && call.args.data && call.args.data.functionName)) {
        call = call.parent;
      }
      ev.fn = call ? call.args.data.functionName : null;
    }
  }
  return byThread;
}

// Thread time where the trace has it: other processes on a busy machine
// stretch the wall time of a task, not its CPU time.
const cpuOf = (ev) => (typeof ev.cpu === 'number' ? ev.cpu : ev.end - ev.ts);

function threadNames(events) {
  const names = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name') {
      names.set(e.pid + ':' + e.tid, e.args.name);
    }
  }
  return names;
}

// Sums per frame interval: the renderer main thread's kinds, the raster
// workers and the display compositor (viz) threads.
function perFrame(events, marks) {
  const names = threadNames(events);
  const threads = selfTimes(events);
  const main = [...names].find(([key, name]) => name === 'CrRendererMain'
    && events.some((e) => e.pid + ':' + e.tid === key && e.name === 'TimeStamp'));
  const mainKey = main ? main[0] : null;
  const mainPid = mainKey ? mainKey.split(':')[0] : null;
  const frames = marks.slice(1).map((m, i) => ({ from: marks[i].ts, to: m.ts, swapped: m.swapped, sums: {} }));
  const add = (ts, end, label, self) => {
    for (const f of frames) {
      const a = Math.max(f.from, ts);
      const b = Math.min(f.to, end);
      if (b > a && self > 0) {
        f.sums[label] = (f.sums[label] || 0) + (self * (b - a)) / (end - ts);
      }
    }
  };
  for (const [key, list] of threads) {
    const name = names.get(key) || '';
    const inRenderer = key.startsWith(mainPid + ':');
    for (const ev of list) {
      let which = null;
      let time = 0;
      if (key === mainKey) {
        which = ev.kind || 'other';
        time = ev.self;
      } else if (inRenderer && ev.name === 'RasterTask') {
        // Tiles rasterised by the worker pool, summed over its threads.
        which = 'raster';
        time = cpuOf(ev);
      } else if (inRenderer && name === 'Compositor' && !ev.parent) {
        which = 'impl';
        time = cpuOf(ev);
      } else if (/VizCompositor/.test(name) && ev.name === 'Display::DrawAndSwap') {
        // The software display compositor drawing and swapping the frame.
        which = 'viz';
        time = cpuOf(ev);
      }
      if (key === mainKey && !ev.parent) {
        add(ev.ts, ev.end, 'main cpu', cpuOf(ev));
      }
      if (which) {
        add(ev.ts, ev.end, which, time);
        if (key === mainKey && ev.fn) {
          // Everything a function caused, forced style and layout included.
          add(ev.ts, ev.end, 'fn:' + ev.fn, time);
        }
      }
    }
  }
  return frames;
}

function layerStats(events) {
  // The layer count from the compositor's own snapshots, when the trace holds them.
  const counts = events.filter((e) => e.name === 'cc::LayerTreeHostImpl' && e.args && e.args.snapshot)
    .map((e) => (e.args.snapshot.active_tree && e.args.snapshot.active_tree.layers || []).length);
  return counts.length ? { snapshots: counts.length, max: Math.max(...counts) } : null;
}

const COLUMNS = ['script', 'style', 'layout', 'prepaint', 'paint', 'composite', 'other', 'main cpu', 'impl', 'raster',
  'viz'];
const ms = (us) => (us / 1000).toFixed(1).padStart(5);

function report(label, frames) {
  const lines = [];
  lines.push(`${label}:`);
  lines.push('  frame   ms  swap ' + COLUMNS.map((c) => c.padStart(9)).join(''));
  const total = { before: {}, after: {} };
  const count = { before: 0, after: 0, overBefore: 0, overAfter: 0 };
  frames.forEach((f, i) => {
    const side = f.swapped ? 'after' : 'before';
    count[side] += 1;
    const dt = f.to - f.from;
    if (dt > 17500) {
      count[side === 'after' ? 'overAfter' : 'overBefore'] += 1;
    }
    for (const c of COLUMNS) {
      total[side][c] = (total[side][c] || 0) + (f.sums[c] || 0);
    }
    if (ALL || f.swapped) {
      lines.push(`  ${String(i).padStart(5)} ${ms(dt)}  ${f.swapped ? 'yes' : ' no'}  `
        + COLUMNS.map((c) => ms(f.sums[c] || 0).padStart(9)).join(''));
    }
  });
  const fns = {};
  for (const f of frames) {
    for (const [k, v] of Object.entries(f.sums)) {
      if (k.startsWith('fn:')) {
        const side = f.swapped ? 'after' : 'before';
        fns[side] = fns[side] || {};
        fns[side][k.slice(3)] = (fns[side][k.slice(3)] || 0) + v;
      }
    }
  }
  for (const side of ['before', 'after']) {
    const n = count[side] || 1;
    const top = Object.entries(fns[side] || {}).sort((a, b) => b[1] - a[1]).slice(0, 8);
    lines.push(`  ${side === 'before' ? 'before the swap' : 'from the swap on'}, main thread per frame by function: `
      + top.map(([k, v]) => `${k} ${(v / n / 1000).toFixed(2)}`).join(', '));
    lines.push(`  ${side === 'before' ? 'before the swap' : 'from the swap on'}: ${count[side]} frames, `
      + `${count[side === 'after' ? 'overAfter' : 'overBefore']} over 16.7 ms; mean ms per frame `
      + COLUMNS.map((c) => `${c} ${(total[side][c] / n / 1000).toFixed(2)}`).join(', '));
  }
  return lines.join('\n');
}

(async () => {
  const session = new PageSession();
  await session.start();
  const variants = [{ name: 'as built' }];
  if (against) {
    variants.push({ name: 'as in ' + against, rev: against });
  }
  try {
    for (const v of variants) {
      const page = await session.open({ viewport: { width: 1200, height: 940 } });
      if (v.rev) {
        await serveRevision(page, v.rev);
      }
      await page.addInitScript(syntheticSnapshot);
      await page.addInitScript(feedScript);
      await page.reload();
      await page.waitForTimeout(1200);
      const browser = page.context().browser();
      for (let i = 0; i < RUNS; i += 1) {
        await browser.startTracing(page, { categories: CATEGORIES });
        const frames = await markedRun(page);
        await page.waitForTimeout(100);
        const buffer = await browser.stopTracing();
        if (save) {
          fs.writeFileSync(save.replace(/(\.json)?$/, `-${variants.indexOf(v)}-${i}.json`), buffer);
        }
        const trace = JSON.parse(buffer.toString('utf8'));
        const events = trace.traceEvents || trace;
        const stamps = events.filter((e) => e.name === 'TimeStamp' && e.args && e.args.data
          && e.args.data.message === 'shutter-frame').sort((a, b) => a.ts - b.ts);
        const marks = stamps.map((e, k) => ({ ts: e.ts, swapped: frames[k] ? frames[k].swapped : false }));
        const direction = i % 2 === 0 ? 'entering' : 'leaving';
        console.log(report(`${v.name}, run ${i + 1} (${direction})`, perFrame(events, marks)));
        const layers = layerStats(events);
        if (layers) {
          console.log(`  layers: up to ${layers.max} in ${layers.snapshots} snapshots`);
        }
        await page.waitForTimeout(400);
      }
      await page.context().close();
    }
  } finally {
    await session.stop();
  }
})();
