'use strict';

// Speed of the console's dials in Chromium at 1200 x 940: script time of one
// dial drag step and of one full 24-band state sync (goal: each under 1 ms).
//   node bench/page/dials.js [rounds]
const fs = require('node:fs');
const path = require('node:path');
const { PageSession } = require('../../tests/web/harness.js');

const MEASURE = fs.readFileSync(path.join(__dirname, 'dial-measure.js'), 'utf8');
const rounds = Number(process.argv[2]) || 3;
const ms = (value) => value.toFixed(3);

(async () => {
  const session = new PageSession();
  await session.start();
  try {
    for (let round = 1; round <= rounds; round++) {
      const page = await session.open();
      await page.evaluate(MEASURE);
      await page.evaluate(() => window.quorvelMeasureDials({ steps: 200, syncs: 200 }));
      await page.waitForFunction(() => window.quorvelDialMeasure, null, { timeout: 120000 });
      const result = await page.evaluate(() => window.quorvelDialMeasure);
      if (result.error) {
        throw new Error(result.error);
      }
      for (const [name, s] of Object.entries(result)) {
        console.log(`round ${round} ${name.padEnd(9)} mean ${ms(s.mean)} ms  median ${ms(s.median)} ms  `
          + `p95 ${ms(s.p95)} ms  max ${ms(s.max)} ms  (n ${s.n})`);
      }
      await page.context().close();
    }
  } finally {
    await session.stop();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
