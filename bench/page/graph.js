'use strict';

// Speed of the response graph in headless Chromium at 1200 x 940, 24 bands
// in use: script time of a state push (bridge, graph and state sync
// together, so an upper bound for the graph's redraw), of one node drag step,
// and the frames while a node is dragged with telemetry and state pushes
// arriving 20 times a second each: their spacing, and the work in each
// (handlers since the last frame plus the frame's own rendering).
//   node bench/page/graph.js [rounds]
const { PageSession } = require('../../tests/web/harness.js');
const { stateFor } = require('./graph-state.js');

const ROUNDS = Number(process.argv[2]) || 200;

// Inclusive time per call of the named functions, from a CPU profile.
function profileShares(profile, names, calls) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const own = new Map();
  profile.samples.forEach((id, i) => own.set(id, (own.get(id) || 0) + (profile.timeDeltas[i] || 0)));
  const inclusive = (n) => (own.get(n.id) || 0) + (n.children || []).reduce((t, c) => t + inclusive(byId.get(c)), 0);
  const result = {};
  for (const name of names) {
    // Outermost frames only, so recursion is not counted twice.
    const frames = profile.nodes.filter((n) => n.callFrame.functionName === name);
    const outer = frames.filter((n) => !frames.some((m) => (m.children || []).some(function within(c) {
      return c === n.id || (byId.get(c).children || []).some(within);
    })));
    result[name] = (outer.reduce((t, n) => t + inclusive(n), 0) / 1000 / calls).toFixed(3);
  }
  return result;
}

const stats = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  return { n: sorted.length, median: at(0.5).toFixed(3), p95: at(0.95).toFixed(3), max: sorted.at(-1).toFixed(3) };
};

(async () => {
  const session = new PageSession();
  await session.start();
  const page = await session.open();
  const states = Array.from({ length: 8 }, (_, k) => stateFor(k * 3));

  // State push: one synchronous run of every "engine:state" listener.
  await page.evaluate((s) => window.__mock.inject('state', s), states[0]);
  // Each push after a rendered frame, as pushes 50 ms apart arrive.
  const push = await page.evaluate(async ([list, rounds]) => {
    const times = [];
    const rendered = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    for (let r = 0; r < rounds; r += 1) {
      await rendered();
      const t0 = performance.now();
      window.__mock.inject('state', list[r % list.length]);
      times.push(performance.now() - t0);
    }
    return times;
  }, [states, ROUNDS]);

  // Where a push's time goes: a sampling profile of the same pushes, by
  // listener (inclusive times, inflated by the profiler itself).
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  await page.evaluate(async ([list, rounds]) => {
    const rendered = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    for (let r = 0; r < rounds; r += 1) {
      await rendered();
      window.__mock.inject('state', list[r % list.length]);
    }
  }, [states, ROUNDS]);
  const { profile } = await cdp.send('Profiler.stop');
  const shares = profileShares(profile, ['stateIn', 'app.measure', 'syncFromEngine'], ROUNDS);

  // Drag: real pointer moves through the browser; the node's own handler is
  // timed between a window capture listener and a window bubble listener.
  await page.evaluate((s) => {
    window.__mock.inject('state', s);
    window.__steps = [];
    window.__frames = [];
    window.addEventListener('pointermove', () => { window.__t0 = performance.now(); }, true);
    window.addEventListener('pointermove', () => {
      if (document.querySelector('.node.is-dragging')) {
        const spent = performance.now() - window.__t0;
        window.__steps.push(spent);
        window.__work += spent;
      }
    });
    window.__work = 0;
  }, states[0]);
  const node = await page.evaluate(() => {
    const r = document.querySelector('.node[data-no="06"]').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await page.evaluate(([list]) => {
    const spectrum = (k) => Array.from({ length: 512 }, (_, i) => -30 - 20 * Math.abs(Math.sin(i / 17 + k / 5)));
    let k = 0;
    window.__feeds = [
      setInterval(() => {
        k += 1;
        const s = spectrum(k);
        const t0 = performance.now();
        window.__mock.inject('telemetry', { pre: s, post: s, inPeakDb: -12 + Math.sin(k), outPeakDb: -10 });
        window.__work += performance.now() - t0;
      }, 50),
      setInterval(() => {
        const t0 = performance.now();
        window.__mock.inject('state', list[k % list.length]);
        window.__work += performance.now() - t0;
      }, 50)
    ];
    // A frame's work: the handlers that ran since the last frame, plus the
    // frame's own style, layout and paint, which end before a message posted
    // from its animation frame callback is delivered.
    window.__busy = [];
    const channel = new MessageChannel();
    let rafAt = 0;
    channel.port1.onmessage = () => {
      window.__busy.push(window.__work + performance.now() - rafAt);
      window.__work = 0;
    };
    let last = 0;
    const frame = (t) => {
      if (last) {
        window.__frames.push(t - last);
      }
      last = t;
      rafAt = performance.now();
      channel.port2.postMessage(0);
      window.__frame = requestAnimationFrame(frame);
    };
    window.__frame = requestAnimationFrame(frame);
  }, [states]);
  await page.mouse.move(node.x, node.y);
  await page.mouse.down();
  const slot = await page.evaluate(() => {
    const r = document.getElementById('scope-slot').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  for (let r = 0; r < ROUNDS; r += 1) {
    const t = r / ROUNDS;
    await page.mouse.move(slot.x + slot.width * (0.1 + 0.8 * t), slot.y + slot.height * (0.5 + 0.4 * Math.sin(t * 12)));
    await page.waitForTimeout(8);
  }
  await page.mouse.up();
  const drag = await page.evaluate(() => {
    window.__feeds.forEach(clearInterval);
    cancelAnimationFrame(window.__frame);
    return { steps: window.__steps, frames: window.__frames, busy: window.__busy };
  });

  console.log('state push, script ms      ', JSON.stringify(stats(push)));
  console.log('  by listener (profiled), ms', JSON.stringify(shares),
    '(stateIn: the graph, with app.measure: the scope\'s grid measure inside it; syncFromEngine: the state sync)');
  console.log('drag step, script ms       ', JSON.stringify(stats(drag.steps)));
  // Intervals are whole vsyncs read with timer jitter (16.8 ms is one vsync);
  // over 17.5 ms marks at least one missed.
  console.log('frames while dragging, ms  ', JSON.stringify(stats(drag.frames)),
    'over 16.7 ms:', drag.frames.filter((f) => f > 16.7).length, 'over 17.5 ms (a vsync missed):',
    drag.frames.filter((f) => f > 17.5).length, 'over 20 ms:', drag.frames.filter((f) => f > 20).length);
  console.log('frame work while dragging, ms', JSON.stringify(stats(drag.busy)),
    'over 16.7 ms:', drag.busy.filter((f) => f > 16.7).length);
  console.log('page errors', JSON.stringify(page.pageErrors.concat(page.consoleErrors)));
  await session.stop();
})();
