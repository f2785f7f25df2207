'use strict';

// Frame times of the focus-mode shutter in Debian's headless Chromium at the
// console's design size: every frame interval over whole runs, entering and
// leaving in turn, plus the cost of one art refresh.
//   node bench/page/shutter.js [runs]
const { PageSession } = require('../../tests/web/harness.js');

const RUNS = Number(process.argv[2]) || 6;

// A moving spectrum with partials, for a page whose scope has not drawn one.
function syntheticSnapshot() {
  if (typeof window.quorvelSnapshot !== 'function') {
    window.quorvelSnapshot = () => {
      const t = performance.now() / 1000;
      const spectrum = Array.from({ length: 240 }, (_, i) => {
        const slope = 0.85 - (i / 240) * 0.5;
        const partial = i % 24 < 2 ? 0.12 : 0;
        return Math.max(0, Math.min(1, slope + partial + 0.05 * Math.sin(i * 0.2 + t * 3)));
      });
      return { cellW: 4.8, cellH: 9, spectrum };
    };
  }
}

function stats(list) {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { frames: sorted.length, median: at(0.5), p95: at(0.95), worst: sorted[sorted.length - 1] };
}

const fmt = (s) => `${s.frames} frames, median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, worst ${s.worst.toFixed(1)} ms`;

(async () => {
  const session = new PageSession();
  await session.start();
  try {
    const page = await session.open({ viewport: { width: 1200, height: 940 } });
    await page.addInitScript(syntheticSnapshot);
    await page.reload();
    await page.waitForTimeout(1000);
    const all = { enter: [], leave: [] };
    for (let i = 0; i < RUNS; i += 1) {
      const entering = i % 2 === 0;
      const intervals = await page.evaluate(() => new Promise((resolve) => {
        const overlay = document.querySelector('[data-shutter]');
        const list = [];
        let last = 0;
        const tick = (now) => {
          if (last) {
            list.push(now - last);
          }
          last = now;
          if (overlay.classList.contains('is-running')) {
            requestAnimationFrame(tick);
          } else {
            resolve(list);
          }
        };
        document.querySelector('[data-focus-toggle]').click();
        requestAnimationFrame(tick);
      }));
      all[entering ? 'enter' : 'leave'].push(...intervals);
      await page.waitForTimeout(400);
    }
    const refresh = await page.evaluate(() => {
      const s = window.quorvelMotion.shutter;
      const snap = window.quorvelSnapshot();
      const mask = s.maskFor(250, 104, 4.8, 9);
      const times = [];
      for (let i = 0; i < 40; i += 1) {
        const t0 = performance.now();
        s.buildField(250, 104, snap.spectrum, t0);
        s.buildWord(mask, (i % 10) / 10);
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      return { median: times[20], worst: times[39] };
    });
    console.log(`shutter at 1200 x 940, ${RUNS} runs (${RUNS / 2} each way)`);
    console.log(`  entering: ${fmt(stats(all.enter))}`);
    console.log(`  leaving:  ${fmt(stats(all.leave))}`);
    console.log(`  all:      ${fmt(stats(all.enter.concat(all.leave)))}`);
    // Intervals are whole vsyncs; 17.5 ms marks one missed.
    console.log(`  frames over 16.7 ms: ${all.enter.concat(all.leave).filter((d) => d > 17.5).length}`);
    console.log(`  art refresh (field + word, 250 x 104): median ${refresh.median.toFixed(2)} ms, worst ${refresh.worst.toFixed(2)} ms`);
    await page.context().close();
  } finally {
    await session.stop();
  }
})();
