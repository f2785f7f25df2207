'use strict';

// The frames of a node drag in headless Chromium at 1200 x 940, 24 bands in
// use, with a state push and a telemetry message (a noisy spectrum with a
// few partials) arriving together every 50 ms as the editor's timer sends
// them. Read from a trace: each frame's main-thread work (BeginMainFrame) in
// thread CPU time, which a loaded machine inflates far less than the wall
// clock, beside its wall time and the raster threads' CPU time per second.
//   node bench/page/drag-frames.js [steps]
const { PageSession } = require('../../tests/web/harness.js');
const { stateFor } = require('./graph-state.js');
const { installMovingSpectrum } = require('./moving-spectrum.js');

const STEPS = Number(process.argv[2]) || 200;

// Runs in the page: the editor's tick, a state push then telemetry.
function feed(list) {
  let step = 0;
  const spectrum = window.quorvelMovingSpectrum();
  window.__feed = setInterval(() => {
    step += 1;
    window.__mock.inject('state', list[step % list.length]);
    const s = spectrum(step);
    window.__mock.inject('telemetry', { pre: s, post: s, inPeakDb: -12 + Math.sin(step), outPeakDb: -10 });
  }, 50);
}

const stats = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  return {
    n: sorted.length, median: at(0.5).toFixed(2), p95: at(0.95).toFixed(2), max: sorted.at(-1).toFixed(2),
    over16_7: sorted.filter((x) => x > 16.7).length
  };
};

(async () => {
  const session = new PageSession();
  await session.start();
  try {
    const page = await session.open({ viewport: { width: 1200, height: 940 } });
    await page.evaluate(() => document.fonts.ready);
    const states = Array.from({ length: 8 }, (_, k) => stateFor(k * 3));
    await page.evaluate((s) => window.__mock.inject('state', s), states[0]);
    const box = (selector) => page.evaluate((sel) => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }, selector);
    const node = await box('.node[data-no="06"]');
    const slot = await box('#scope-slot');
    await installMovingSpectrum(page);
    await page.evaluate(feed, states);
    await page.mouse.move(node.x + node.width / 2, node.y + node.height / 2);
    await page.mouse.down();
    await page.waitForTimeout(300);
    await session.browser.startTracing(page, { categories: ['devtools.timeline', 'cc'] });
    const started = Date.now();
    for (let r = 0; r < STEPS; r += 1) {
      const t = r / STEPS;
      await page.mouse.move(slot.x + slot.width * (0.1 + 0.8 * t), slot.y + slot.height * (0.5 + 0.4 * Math.sin(t * 12)));
      await page.waitForTimeout(8);
    }
    const seconds = (Date.now() - started) / 1000;
    const events = JSON.parse((await session.browser.stopTracing()).toString()).traceEvents
      .filter((e) => e.ph === 'X');
    await page.mouse.up();
    await page.evaluate(() => clearInterval(window.__feed));
    const frames = events.filter((e) => e.name === 'ProxyMain::BeginMainFrame');
    const raster = events.filter((e) => e.name === 'RasterTask').reduce((t, e) => t + (e.tdur || 0), 0) / 1000;
    console.log(`drag of ${STEPS} steps over ${seconds.toFixed(1)} s with a state push and telemetry every 50 ms`);
    console.log('  frame main-thread CPU, ms ', JSON.stringify(stats(frames.map((e) => (e.tdur || 0) / 1000))));
    console.log('  frame main-thread wall, ms', JSON.stringify(stats(frames.map((e) => e.dur / 1000))));
    console.log(`  raster CPU per second: ${(raster / seconds).toFixed(0)} ms`);
    console.log('  page errors', JSON.stringify(page.pageErrors.concat(page.consoleErrors)));
  } finally {
    await session.stop();
  }
})();
