'use strict';

// The spectrum scope's repaint in headless Chromium at 1200 x 940, fed 20
// telemetry messages a second with a moving spectrum (a few partials over
// noise). A repaint's script time is read between two animation-frame
// callbacks that bracket the scope's own: callbacks run in the order they
// were requested, so the one requested before the message starts the clock
// and the one requested after it stops it. Chromium's own counters give the
// style and layout work per repaint beside it.
//   node bench/page/scope-repaint.js [seconds]   (QUORVEL_FONT_DIR as for the page tests)
const { PageSession } = require('../../tests/web/harness.js');
const { installMovingSpectrum } = require('./moving-spectrum.js');

const seconds = Number(process.argv[2]) || 10;

function messageStream() {
  // Runs in the page: one telemetry message every 50 ms, each timed.
  window.__scopeTimes = [];
  let step = 0;
  const spectrum = window.quorvelMovingSpectrum();
  window.__scopeTimer = setInterval(() => {
    step += 1;
    let start = 0;
    requestAnimationFrame(() => {
      start = performance.now();
    });
    const payload = spectrum(step);
    window.__mock.inject('telemetry', { pre: payload, post: payload, inPeakDb: -6, outPeakDb: -7 });
    requestAnimationFrame(() => {
      window.__scopeTimes.push(performance.now() - start);
    });
  }, 50);
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

(async () => {
  const session = new PageSession();
  await session.start();
  try {
    const page = await session.open({ viewport: { width: 1200, height: 940 } });
    await page.evaluate(() => document.fonts.ready);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
      .map((m) => [m.name, m.value]));
    await installMovingSpectrum(page);
    await page.evaluate(messageStream);
    await page.waitForTimeout(1000);
    await page.evaluate(() => {
      window.__scopeTimes.length = 0;
    });
    const before = await metrics();
    await page.waitForTimeout(seconds * 1000);
    const after = await metrics();
    const times = await page.evaluate(() => {
      clearInterval(window.__scopeTimer);
      return window.__scopeTimes;
    });
    const grid = await page.evaluate(() => {
      const lines = document.querySelector('.scope__layer--lo').textContent.split('\n');
      return `${lines[0].length} x ${lines.length}`;
    });
    const sorted = [...times].sort((a, b) => a - b);
    const per = (name) => ((after[name] - before[name]) * 1000 / times.length).toFixed(3);
    const ms = (value) => value.toFixed(3);
    console.log(`scope repaint, ${grid} cells, ${times.length} repaints at 20 messages/s`);
    console.log(`  script per repaint (ms): median ${ms(quantile(sorted, 0.5))}  p95 ${ms(quantile(sorted, 0.95))}`
      + `  max ${ms(sorted.at(-1))}  mean ${ms(times.reduce((a, b) => a + b, 0) / times.length)}`);
    console.log(`  whole page per message (ms): script ${per('ScriptDuration')}  style ${per('RecalcStyleDuration')}`
      + `  layout ${per('LayoutDuration')}  tasks ${per('TaskDuration')}`);
  } finally {
    await session.stop();
  }
})();
