'use strict';

// Frame times of the focus-mode shutter in Debian's headless Chromium at the
// console's design size: every frame interval over whole runs, entering and
// leaving in turn, split at the moment the layout swaps under the plate; the
// same runs with the console's layout transitions off, alternately in one
// browser, so the shutter's own cost and the relayout's show apart; and the
// cost of one art refresh. With --against REV, the same runs of the page's
// main.js, motion.js, index.html and style.css as committed in REV join them.
// With --feed the page is fed as by the engine: 24 bands in use and a moving
// spectrum 20 times a second. With --skip-off the runs with the layout
// transitions off are left out: fewer pages take turns, each more often.
//   node bench/page/shutter.js [runs] [--against REV] [--feed] [--skip-off]
const { PageSession } = require('../../tests/web/harness.js');
const { serveRevision, syntheticSnapshot, feedScript } = require('./shutter-page.js');

const args = process.argv.slice(2);
const against = args.includes('--against') ? args[args.indexOf('--against') + 1] : null;
const feed = args.includes('--feed');
const skipOff = args.includes('--skip-off');
const RUNS = Number(args.find((a) => /^\d+$/.test(a))) || 6;

function transitionsOff() {
  document.addEventListener('DOMContentLoaded', () => {
    const style = document.createElement('style');
    style.textContent = '.console, .console * { transition: none !important; }';
    document.head.appendChild(style);
  });
}

function stats(list) {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { frames: sorted.length, median: at(0.5), p95: at(0.95), worst: sorted[sorted.length - 1] };
}

// Intervals are whole vsyncs; 17.5 ms marks one missed.
const over = (list) => list.filter((d) => d > 17.5).length;

const fmt = (list) => {
  const s = stats(list);
  return `${s.frames} frames, ${over(list)} over 16.7 ms, median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, `
    + `worst ${s.worst.toFixed(1)} ms`;
};

// One run from the click until the plate is put away: each interval with
// whether the layout had swapped by its end.
const oneRun = (page) => page.evaluate(() => new Promise((resolve) => {
  const overlay = document.querySelector('[data-shutter]');
  const consoleEl = document.querySelector('.console');
  const from = consoleEl.classList.contains('is-focus');
  const list = [];
  let last = 0;
  const tick = (now) => {
    if (last) {
      list.push([now - last, consoleEl.classList.contains('is-focus') !== from]);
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

(async () => {
  const session = new PageSession();
  await session.start();
  try {
    const variants = [
      { name: 'as built', init: null },
      { name: 'layout transitions off', init: transitionsOff }
    ];
    if (against) {
      variants.push({ name: 'as in ' + against, init: null, rev: against },
        { name: 'as in ' + against + ', layout transitions off', init: transitionsOff, rev: against });
    }
    if (skipOff) {
      variants.splice(0, variants.length, ...variants.filter((v) => v.init !== transitionsOff));
    }
    for (const v of variants) {
      v.page = await session.open({ viewport: { width: 1200, height: 940 } });
      if (v.rev) {
        await serveRevision(v.page, v.rev);
      }
      await v.page.addInitScript(syntheticSnapshot);
      if (feed) {
        await v.page.addInitScript(feedScript);
      }
      if (v.init) {
        await v.page.addInitScript(v.init);
      }
      await v.page.reload();
      await v.page.waitForTimeout(1000);
      v.enter = [];
      v.leave = [];
      v.before = [];
      v.after = [];
    }
    for (let i = 0; i < RUNS; i += 1) {
      for (const v of variants) {
        await v.page.bringToFront();
        const run = await oneRun(v.page);
        v[i % 2 === 0 ? 'enter' : 'leave'].push(...run.map(([d]) => d));
        v.before.push(...run.filter(([, swapped]) => !swapped).map(([d]) => d));
        v.after.push(...run.filter(([, swapped]) => swapped).map(([d]) => d));
        await v.page.waitForTimeout(400);
      }
    }
    const refresh = await variants[0].page.evaluate(() => {
      const s = window.quorvelMotion.shutter;
      const snap = window.quorvelSnapshot();
      const mask = s.maskFor(250, 104, 4.8, 9);
      const canvas = document.createElement('canvas');
      canvas.width = 1200;
      canvas.height = 940;
      const ctx = canvas.getContext('2d');
      ctx.font = '8px ' + getComputedStyle(document.querySelector('[data-shutter-art]')).fontFamily;
      ctx.textBaseline = 'middle';
      const build = [];
      const rows = [];
      for (let i = 0; i < 40; i += 1) {
        const t0 = performance.now();
        const field = s.buildField(250, 104, snap.spectrum, t0 + i * 90);
        s.buildWord(mask, (i % 10) / 10);
        const t1 = performance.now();
        field.split('\n').forEach((row, r) => ctx.fillText(row, 0, (r + 0.5) * 9));
        ctx.getImageData(0, 0, 1, 1);
        build.push(t1 - t0);
        rows.push(performance.now() - t1);
      }
      const mid = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
      const worst = (list) => Math.max(...list);
      return { build: [mid(build), worst(build)], rows: [mid(rows), worst(rows)] };
    });
    console.log(`shutter at 1200 x 940, ${RUNS} runs (${RUNS / 2} each way), alternately${feed ? ', fed 24 bands and a moving spectrum' : ''}:`);
    for (const v of variants) {
      console.log(`${v.name}:`);
      console.log(`  entering:          ${fmt(v.enter)}`);
      console.log(`  leaving:           ${fmt(v.leave)}`);
      console.log(`  all:               ${fmt(v.enter.concat(v.leave))}`);
      console.log(`  before the swap:   ${fmt(v.before)}`);
      console.log(`  from the swap on:  ${fmt(v.after)}`);
    }
    console.log(`art refresh, 250 x 104: field and word texts median ${refresh.build[0].toFixed(2)} ms, `
      + `worst ${refresh.build[1].toFixed(2)} ms; the field's rows on a canvas median ${refresh.rows[0].toFixed(2)} ms, `
      + `worst ${refresh.rows[1].toFixed(2)} ms (painted a few rows per frame)`);
    for (const v of variants) {
      await v.page.context().close();
    }
  } finally {
    await session.stop();
  }
})();
