'use strict';

// Script time of opening a choice list from a click on its field, the list's
// placement layout included, in headless Chromium at 1200 x 940.
//   node bench/page/menu-open.js [rounds]
// The fields are measured alternately in one run, since figures on a shared
// machine drift between runs.
const { PageSession } = require('../../tests/web/harness.js');

const ROUNDS = Number(process.argv[2]) || 300;

async function main() {
  const session = new PageSession();
  await session.start();
  try {
    const page = await session.open();
    const result = await page.evaluate(async (rounds) => {
      const field = (label) => Array.from(document.querySelectorAll('.field')).find((el) => {
        const own = el.querySelector('.field__label');
        const group = el.closest('.cmd-field');
        return (own ? own.textContent : group.querySelector('.mono-label').textContent).trim() === label;
      });
      const fields = { TYPE: field('TYPE'), SLOPE: field('SLOPE'), RANGE: field('RANGE') };
      const times = { TYPE: [], SLOPE: [], RANGE: [] };
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      for (let i = 0; i < rounds; i += 1) {
        for (const [label, el] of Object.entries(fields)) {
          const t0 = performance.now();
          el.click();
          times[label].push(performance.now() - t0);
          await frame();
          el.click();
          await frame();
        }
      }
      const summary = {};
      for (const [label, list] of Object.entries(times)) {
        list.sort((a, b) => a - b);
        summary[label] = { median: list[Math.floor(list.length / 2)], p95: list[Math.floor(list.length * 0.95)] };
      }
      return summary;
    }, ROUNDS);
    for (const [label, { median, p95 }] of Object.entries(result)) {
      console.log(`${label.padEnd(6)} open: median ${median.toFixed(3)} ms, p95 ${p95.toFixed(3)} ms (${ROUNDS} rounds)`);
    }
    await page.context().close();
  } finally {
    await session.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
